// change_life.cpp — a new lifetime for a stored message: the days given
// count from now, so the stored value is those days plus the message's age.
// It is written over the lifetime digits of the header line, the index
// record and, for a bulletin, the check-list record.
#include "store/read.h"

#include "commands/session.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/mailfile.h"

#include <cstring>

namespace vm {

namespace {

constexpr int LIFEFIELD = 51;         // index bytes 51-53, "%3d"
constexpr int LIFEMAX_DAYS = 999;
constexpr std::int32_t DAY = 86400;

// The boardlife digits of the header line ("#lll bbb"); 0 when the line has
// the older layout ("#lll%...") or no such item.
int patch_header(const session_t* s, int stored)
{
    FILE* f = s_fopen(s->filename, "sr+t");
    if (!f) return 0;
    int done = 0;
    char line[HEADERLINE + 64];
    header_items at{};
    if (std::fgets(line, sizeof line, f) && find_header_items(line, at) &&
        int(std::strlen(line)) > at.life + 7 && line[at.life + 5] != '%') {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%3.3d", stored);
        done = patch_at(f, at.life + 5, digits, 3);
    }
    s_fclose(f);
    return done;
}

} // namespace

int marklifetime(int days)
{
    setfuncname("marklifetime");
    session_t* s = cursession();
    if (!s || !s->filename[0] || days < 0) return 0;
    std::int32_t age = (utctime() - f2time(s->mailname)) / DAY;
    if (age < 0) age = 0;
    const int stored = days + age > LIFEMAX_DAYS ? LIFEMAX_DAYS : int(days + age);
    const bool board = in_board() != 0;
    patch_header(s, stored);
    char field[4];
    std::snprintf(field, sizeof field, "%3d", stored);
    wait_event(EV_SLICE);
    if (record_patch(s->listpath, s->mailname, nullptr, LIFEFIELD, field, 3) != 1)
        trace(2, "msetl", "not found %s", s->mailname);
    if (board) {
        wait_event(EV_SLICE);
        if (record_patch("check.vmr", s->mailname, s->mailboard, LIFEFIELD, field, 3) != 1)
            trace(2, "msetl", "check");
    }
    s->boardlife = std::int16_t(stored);
    return 1;
}

} // namespace vm
