// cmdoptions.h — the option letters and message-number ranges of a command
// line, shared by every listing and reading command.
//
// Options come first in the arguments: "-ab" adds A and B, "-a+" adds A,
// "-a-" removes A from the user's default mask for this command only, and
// "-a-b" removes A and adds B. 'A' is bit 0. A range is one word: "5" (just
// 5), "5-9", "5-" (5 to the end) or "-5" (the last five: start 0, end 5).
#pragma once

#include <cstdint>

namespace vm {

// Bit of an option letter ('A' or 'a' is bit 0).
constexpr std::uint32_t optbit(char letter)
{
    return std::uint32_t(1) << ((letter >= 'a' ? letter - 'a' : letter - 'A') & 31);
}

// Fills the session's `optset` and `optkeep` from the leading options of the
// line and blanks them out of it.
void scanoptions(char* line);

// The session's `options` for its `optkind` (the user-mailbox variant when the
// current board is a mailbox); sets `nopaging` from option C when it is not
// set already and returns it.
int setoptions();

// The first word of the line that is a whole range sets `rangefrom`,
// `rangeto` and `rangegiven`, and is blanked out (cut off when it is last).
void scanrange(char* line);

// 1 with message 81 when the session's job is `job`, else 0.
int refuseinjob(int job);

} // namespace vm
