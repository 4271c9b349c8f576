// autosysop.h — automatic sysop recognition.
//
// "asysop.vmr" lists the links over which a call gets sysop rights without a
// password, one line each: call, uplink, downlink ("none" for the box's own
// port resp. no digipeater), e.g. "DL1ABC DB0ABC none".
#pragma once

namespace vm {

// 1 when the current session is such a sysop link. Never over a network
// front end or an import, where nothing proves the call.
int autosysop();

} // namespace vm
