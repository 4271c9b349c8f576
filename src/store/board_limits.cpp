// board_limits.cpp — STATUS LIMITS: the box's tables against their limits.
#include "store/board.h"

#include "commands/output.h"
#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/mbstart.h"
#include "kernel/task.h"

namespace vm {

// Prints one row per table, with current counts drawn from memory, file sizes, a directory scan or
// hooks that start out null.
limits_hooks_t limits_hooks;

namespace {

unsigned count_of(unsigned (*hook)())
{
    return hook ? hook() : 0;
}

// Whole records only: 100 bytes at size 34 give 2. `size` must not be 0.
unsigned long records(const char* file, long size)
{
    return static_cast<unsigned long>(filesize(file) / size);
}

} // namespace

void statuslimits()
{
    setfuncname("statuslimits");
    const unsigned long infomails = records("check.vmr", 128);
    const long freekb = drivefree(par.infopath);
    putf("Item          Current      Limit\n");
    putf("boardnames  %8u %11u\n", unsigned(boardcount), unsigned(MAXBOARDS));
    putf("convert     %8u %11u\n", count_of(limits_hooks.convcount), 1000u);
    putf("fwdpartners %8u %11u\n", count_of(limits_hooks.fwdpartners), 24u);
    putf("fwddest     %8u %11u\n", count_of(limits_hooks.fwddests), 250u);
    putf("fwddestlen  %8u %11u\n", count_of(limits_hooks.fwddestlen), 3000u);
    putf("h-addrs     %8lu %11lu\n", records("hadr4.vmr", 1024), 65535ul);
    // The count includes the header record, so it runs one above the stored bids.
    putf("bids        %8lu %11lu\n", records("bids2.vmr", 34),
         static_cast<unsigned long>(par.maxbids) + 10000ul);
    putf("users       %8lu         -\n", records("users4.vmr", 640));
    // No fixed limit: each 8 units of free space allow one more, so 500 mails with 8000 free show
    // 1500. A negative result adds 0 instead of wrapping in the unsigned cast.
    putf("infomails   %8lu %11lu\n", infomails,
         infomails + static_cast<unsigned long>(freekb > 0 ? freekb / 8 : 0));
    putf("u-mailcalls %8u %11u\n", unsigned(direntries(par.userpath)), 2000u);
    putf("languages   %8u %11u\n", unsigned(nlangs), unsigned(MAXLANG));
}

} // namespace vm
