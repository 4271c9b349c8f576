// read_bin.cpp — handing the binary part of a message to the user: the
// AutoBIN line, the user's "#OK#", then the raw bytes with their CRC.
//
// At `eqfield` the mail file holds an 80-byte record (the AutoBIN line, a
// line feed, zero bytes); the raw bytes follow it to the end of the file.
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "forward/crc.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/mailfile.h"

#include <cstring>
#include <initializer_list>

namespace vm {

namespace {

constexpr int ANSWERLEN = 79;
constexpr int ANSWERTRIES = 10;       // lines read while waiting for the "#" answer
constexpr int REARM = 256;

bool opt(const session_t* s, char c) { return (s->options & optbit(c)) != 0; }

// Tasks that take the bytes without being asked.
bool unattended()
{
    const tcb* t = curtcb();
    if (!t) return true;
    for (const char* name : {"Import", "Pocsag", "Mailsv"})
        if (!std::strcmp(t->name, name)) return true;
    return false;
}

// The user's answer to the AutoBIN line: 1 for "#OK#".
int user_accepts()
{
    flushout();
    char answer[ANSWERLEN + 1];
    for (int i = 0; i < ANSWERTRIES; ++i) {
        if (!inputline(answer, ANSWERLEN, 1)) break;
        if (answer[0] != '#') continue;
        return std::strncmp(answer, "#OK#", 4) == 0 ? 1 : 0;
    }
    return 0;
}

void rearm_timeout(const session_t* s)
{
    const tcb* t = curtcb();
    const int minutes = s->fwdmode ? par.fwdtimeout : par.usrtimeout;
    if (t && t->killtime && minutes > 0) timeout(minutes);
}

} // namespace

void sendbin(FILE* file)
{
    setfuncname("sendbin");
    session_t* s = cursession();
    if (!s || !file) return;
    std::uint8_t record[BINRECORD];
    char line[BINRECORD];
    if (std::fread(record, 1, BINRECORD, file) != std::size_t(BINRECORD) ||
        !binrecord_line(record, line)) {
        trace(3, "sendbin", "not at binstart");
        return;
    }
    const bool user = s->fwdmode == 0;
    if (user && opt(s, 'X')) {
        putf("*** %s\n", line);
        return;
    }
    const bool quiet = user && opt(s, 'Q');
    if (!quiet) {
        putstr(line);
        putstr("\n");
    }
    if (user && !unattended() && !user_accepts()) {
        putm(364);
        return;
    }
    flushout();
    crcthp crc;
    const std::int32_t start = utctime();
    unsigned long bytes = 0;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        outraw(c);
        crc.add(std::uint8_t(c));
        if (++bytes % REARM == 0) {
            rearm_timeout(s);
            wait_event(EV_SLICE);
        }
    }
    flushout();
    if (!user || quiet) return;
    const std::int32_t took = utctime() - start;
    if (took < 1) putf("\nBIN-TX OK %05u/%04Xh\n", unsigned(crc.value()), unsigned(crc.value()));
    else
        putf("\nBIN-TX OK %05u / %04Xh, %lu bit/s\n", unsigned(crc.value()),
             unsigned(crc.value()), bytes * 8 / static_cast<unsigned long>(took));
}

} // namespace vm
