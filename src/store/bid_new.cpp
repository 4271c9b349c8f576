// bid_new.cpp — BIDs for the messages made here: "%c%1X%c%s%c%c%c", day of
// month as a base-36 digit, month in hex, (year - 1990) mod 36 as a base-36
// digit, the box call padded with '_' to 6, and the day's counter in three
// base-36 digits. The counter lives in the header record; each day starts it
// at BIDOFFSET × 10 368, so boxes sharing a call can keep apart.
//
// The year digit wraps after 2025 ('Z') to '0' in 2026: a BID stays within
// letters and digits, which every partner accepts.
#include "store/bid.h"

#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr int COUNTERMAX = 46655;      // largest three-digit base-36 value
constexpr int DAYSTEP = 10368;         // counter start per BIDOFFSET step

int g_lastday = -1;                    // day of month noted at the previous call

void format_bid(char (&out)[BIDLEN + 1], const datetime& d, int counter)
{
    char call[7];
    std::snprintf(call, sizeof call, "%-6.6s", par.boxcall);
    for (char* p = call; *p; ++p) {
        if (*p == ' ') *p = '_';
        else if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    }
    std::snprintf(out, sizeof out, "%c%1X%c%s%c%c%c", name_digit(d.day), unsigned(d.month),
                  name_digit((d.year - 1990) % 36), call, name_digit(counter / 1296),
                  name_digit(counter / 36 % 36), name_digit(counter % 36));
}

int read_header(std::uint8_t (&header_r)[BIDRECSIZE])
{
    bid_files f;
    if (bid_open(f, 0) < 0) return -1;
    return bid_readrec(f.data, 0, header_r);
}

void write_header(const std::uint8_t (&header)[BIDRECSIZE])
{
    bid_files f;
    if (bid_open(f, 0) < 0) return;
    if (bid_writerec(f.data, 0, header) < 0) trace(2, "newbid", "fwrite header");
}

} // namespace

void bid_resetday()
{
    g_lastday = -1;
}

const char* newbid()
{
    static char bid[BIDLEN + 1];
    setfuncname("newbid");
    // Nothing below yields once the files may be read: the counter read, the
    // lookups and the write-back are one step for the other tasks.
    bid_waitreorg(0);
    std::uint8_t header[BIDRECSIZE] = {};
    if (read_header(header) < 0) trace(2, "newbid", "fread header");
    const datetime today = breaktime(utctime());
    int counter = bid_counter(header);
    if (g_lastday >= 0 && today.day != g_lastday) counter = par.bidoffset * DAYSTEP;
    else if (counter > COUNTERMAX) counter = 0;
    g_lastday = today.day;
    const char* result = nullptr;
    for (int tries = 0; tries <= COUNTERMAX; ++tries) {
        if (++counter > COUNTERMAX) counter = 0;
        format_bid(bid, today, counter);
        if (!bidnewfilename(bid)) {
            result = bid;
            break;
        }
    }
    if (!result) trace(2, "newbid", "no free BID");
    set_bid_counter(header, std::uint16_t(counter));
    write_header(header);
    return result;
}

} // namespace vm
