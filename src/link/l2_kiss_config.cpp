// l2_kiss_config.cpp — the kiss lines of "l2ports.vmr": the TNC's address
// (TCP) or device and speed (serial), the port's station call and its
// options (format in l2_config.h).
#include "link/l2_addr.h"
#include "link/l2_config.h"

#include "kernel/strutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vm::l2 {

namespace {

// Parses the words of a kiss line: a TCP address, or "serial" with device and speed, then the
// station call, then options in any order. parse_kiss_words handles the fixed places and passes
// each later word to parse_option, which finds the name in OPTIONS, has number check the value and
// stores it through a member pointer. The first error ends the line with its text in err and out
// untouched.
constexpr unsigned SPEEDS[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

int fail(char* err, unsigned size, const char* text) {
    std::snprintf(err, size, "%s", text);
    return -1;
}

// A whole decimal number, with an "s" suffix times 1000 when `seconds`.
bool number(const char* text, long lo, long hi, bool seconds, long& v) {
    char* end = nullptr;
    v = std::strtol(text, &end, 10);
    if (end == text) return false;
    if (seconds && (*end == 's' || *end == 'S') && !end[1]) {
        // Comparing with hi / 1000 refuses a large value before the multiplication: for frack,
        // with hi 600000, "601s" fails while "5s" becomes 5000.
        if (v > hi / 1000) return false;
        v *= 1000;
        ++end;
    }
    // The whole word must be used up, so "5s" fails for an option that is not a time: its "s" is
    // still at end.
    return !*end && v >= lo && v <= hi;
}

struct option {
    const char* name;
    long lo, hi;
    bool ms;                 // a time: ms, or seconds with "s"
    // A pointer to member lets one loop fill different fields; each must be an int of kiss_cfg,
    // which is why the bool v22 is handled apart.
    int kiss_cfg::*field;
};

// Bounds are inclusive. The fields from txdelay to duplex default to -1, so a written 0 differs
// from an absent option; for resptime, 0 is allowed but equals "not given".
const option OPTIONS[] = {
    {"port", 1, MAXPORTS, false, &kiss_cfg::number},
    {"kissport", 0, 15, false, &kiss_cfg::kissport},
    {"txdelay", 0, 255, false, &kiss_cfg::txdelay},
    {"persist", 0, 255, false, &kiss_cfg::persist},
    {"slottime", 0, 255, false, &kiss_cfg::slottime},
    {"txtail", 0, 255, false, &kiss_cfg::txtail},
    {"duplex", 0, 1, false, &kiss_cfg::duplex},
    {"paclen", 1, 2048, false, &kiss_cfg::paclen},
    {"maxframe", 1, 127, false, &kiss_cfg::maxframe},
    {"retries", 1, 255, false, &kiss_cfg::retries},
    {"frack", 100, 600000, true, &kiss_cfg::frack},
    {"resptime", 0, 60000, true, &kiss_cfg::resptime},
    {"check", 1000, 3600000, true, &kiss_cfg::check},
};

int parse_option(const char* word, kiss_cfg& k, char* err, unsigned size) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", word);
    char* eq = std::strchr(name, '=');
    const char* value = eq ? eq + 1 : nullptr;
    if (eq) *eq = 0;
    if (!strcasecmp(name, "v22")) {
        if (value && std::strcmp(value, "0") && std::strcmp(value, "1"))
            return fail(err, size, "v22 takes 0 or 1");
        // A bare "v22" and "v22=1" switch it on, "v22=0" switches it off.
        k.v22 = !value || *value == '1';
        return 0;
    }
    for (const option& o : OPTIONS) {
        if (strcasecmp(name, o.name)) continue;
        long v = 0;
        if (!value || !number(value, o.lo, o.hi, o.ms, v)) {
            char text[100];
            std::snprintf(text, sizeof text, "%s needs a number %ld..%ld%s", o.name, o.lo, o.hi,
                          o.ms ? " (ms, or seconds with s)" : "");
            return fail(err, size, text);
        }
        // A repeated option simply overwrites the earlier value, so the last one on the line
        // counts.
        k.*o.field = int(v);
        return 0;
    }
    char text[100];
    // Cutting the name at 40 characters keeps the message at 55 at most, within the 80-byte buffer
    // of load_ports.
    std::snprintf(text, sizeof text, "unknown option %.40s", name);
    return fail(err, size, text);
}

} // namespace

int parse_kiss_words(char (*w)[64], int n, port_cfg& out, char* err, unsigned errsize) {
    port_cfg p;
    p.kind = PK_KISS;
    int next = 0;
    if (n >= 1 && !strcasecmp(w[0], "serial")) {
        if (n < 4) return fail(err, errsize, "expected: kiss serial DEVICE SPEED CALL [options]");
        p.kiss.serial = true;
        if (w[1][0] != '/') return fail(err, errsize, "the device needs an absolute path");
        std::snprintf(p.kiss.device, sizeof p.kiss.device, "%s", w[1]);
        long speed = 0;
        bool known = number(w[2], 1, 10000000, false, speed);
        if (known) {
            known = false;
            // The speed must equal a table entry; the range check before it keeps the cast to
            // unsigned from changing the value.
            for (unsigned s : SPEEDS) known |= s == unsigned(speed);
        }
        if (!known) return fail(err, errsize, "unsupported speed (1200 .. 230400)");
        p.kiss.speed = unsigned(speed);
        next = 3;
    } else {
        if (n < 2) return fail(err, errsize, "expected: kiss ADDR:PORT CALL [options]");
        if (parse_hostport(w[0], p) < 0 || p.tcpport == 0)
            return fail(err, errsize, "bad TNC address (numeric ADDR:PORT)");
        next = 1;
    }
    strupr_ascii(w[next]);
    if (!call_valid(w[next])) return fail(err, errsize, "bad station call");
    addr_from_text(p.call, w[next]);
    for (int i = next + 1; i < n; ++i)
        if (parse_option(w[i], p.kiss, err, errsize) < 0) return -1;
    // Tested after all options, since v22 may come after maxframe, as in "maxframe=32 v22".
    if (p.kiss.maxframe > 7 && !p.kiss.v22) return fail(err, errsize, "maxframe above 7 needs v22");
    out = p;
    return 1;
}

} // namespace vm::l2
