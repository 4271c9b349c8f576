// l2_addr.h — address helpers shared by the layer-2 service's files: the
// driver's 7-byte address form compared and built from call texts.
#pragma once

#include "link/l2api.h"

namespace vm::l2 {

// Same six characters and same SSID (the low 4 bits of the seventh byte).
bool addr_eq(const address& a, const address& b);
// Same six characters, any SSID (routes answer a call with every SSID).
bool addr_same_call(const address& a, const address& b);
int addr_ssid(const address& a);
// A call text is usable as an address: 1..6 letters or digits, optional "-0".."-15".
bool call_valid(const char* text);

} // namespace vm::l2
