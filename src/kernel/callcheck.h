// callcheck.h — call signs and hierarchical addresses.
//
// A call sign is at most 6 characters, upper case, without SSID. How strictly
// it is checked is the box parameter CALLFORMAT: 0 the loose form, 1 a list
// of national patterns, 2 either. A hierarchical address is a call and its
// region parts, "DB0ABC.#BAY.DEU.EU".
#pragma once

namespace vm {

// 1 valid call sign (the text is upper-cased), 0 not.
int callcheck(char* text);
int callcheck_format(char* text, int format);   // with an explicit CALLFORMAT

// 0 invalid, 1 valid address with a valid call, 2 valid form whose call part
// fails callcheck.
int hadrcheck(const char* text);

// Static copy of the first 9 characters of an address, cut at the first '.'.
const char* callpart(const char* address);

// 2 empty address, 1 its call part is the box call, 0 otherwise.
int isboxcall(const char* address);

} // namespace vm
