// cmd_time.cpp — TIME and DATE: the box's time, with option A also its
// numeric forms, the time zone and UTC.
#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cstdlib>

namespace vm {

void cmd_time(char* args, int)
{
    const session_t* s = cursession();
    scanoptions(args);
    const std::int32_t now = utctime();
    putf("%s\n", datestr(now, 14));
    if (!s || !(s->optset & optbit('A'))) return;

    const int offset = utcoffset();
    const long local = long(now) + offset;
    putf("\nLocal time:\n");
    putf(" ANSI: %ld s (1970-01-01)\n", local);
    putf(" File: %s\n", newfname(now));
    putf(" ISO : %s\n", datestr(now, 15));
    putf("\nTimezone:\n");
    putf("TZ : UTC%+03d:%02d", offset / 3600, std::abs(offset % 3600) / 60);
    putf(par.summertime ? " (summer time autocorrection is activated if needed)\n" : "\n");
    putf("\nUTC:\n");
    putf(" ANSI: %ld s (1970-01-01)\n", long(now));
    putf(" ISO : %-19.19sz\n", datestr(now - offset, 15));
}

} // namespace vm
