// rline.h — the routing ("R:") lines of message headers.
//
// Every box a message passes puts one line in front of its body:
//   "R:yymmdd/hhmmz @:BOXADDRESS [BOXHEADER] VLMR1.07b3 LT:030"   entered here
//   "R:yymmdd/hhmmz @:BOXADDRESS $:BID"                           forwarded
// The time is UTC. Other boxes write the same form, sometimes without the
// 'z', and sometimes '&' instead of '@'.
#pragma once

#include <cstdint>

namespace vm {

// Static routing line of this box, valid until the next call. Flag 1: with
// the box header (cut so that the line stays short; the cut is kept in the
// parameter), the product tag and the current message's lifetime; flag 0:
// with the current message's BID.
const char* rheader(int flag);

// The address after '@' (else '&') of an "R:" line, at most 39 characters, in
// a static buffer; null for other lines or without an address.
const char* rline_addr(const char* line);

// UTC seconds of an "R:" line's time, 0 when the line has not that form or
// its date is invalid.
std::int32_t rline_time(const char* line);

} // namespace vm
