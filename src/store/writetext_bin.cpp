// writetext_bin.cpp — the binary part of an AutoBIN message: the raw bytes
// after the mail file's text, behind the 80-byte record of their AutoBIN line,
// with the CRC that tells the sender whether they arrived whole.
#include "store/body.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "forward/crc.h"
#include "kernel/fileutil.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/mailfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

constexpr int CHUNK = 512;

struct autobin {
    unsigned long length = 0;
    bool hascrc = false;
    unsigned expected = 0;
    char text[BINRECORD + 1] = "";
};

void parse(const char* line, autobin& a)
{
    std::snprintf(a.text, sizeof a.text, "%s", line);
    cut_lineend(a.text);
    a.length = std::strtoul(a.text + 5, nullptr, 10);
    if (const char* c = std::strstr(a.text, "#|")) {
        a.hascrc = true;
        a.expected = unsigned(std::strtoul(c + 2, nullptr, 10)) & 0xFFFF;
    }
}

// The AutoBIN line as stored: with the CRC the sender gave, else with ours.
void recordline(const autobin& a, std::uint16_t crc, char* out, int size)
{
    if (a.hascrc) {
        std::snprintf(out, std::size_t(size), "%s", a.text);
        return;
    }
    const char* second = std::strchr(a.text + 5, '#');
    if (second)
        std::snprintf(out, std::size_t(size), "%.*s#|%05u#%s", int(second - a.text), a.text, unsigned(crc),
                      second + 1);
    else
        std::snprintf(out, std::size_t(size), "%s#|%05u", a.text, unsigned(crc));
}

bool input_gone()
{
    const tcb* t = curtcb();
    return !t || t->inkind == IO_NONE;
}

void rearm(const session_t* s) { timeout(s->fwdmode ? par.fwdtimeout : par.usrtimeout); }

// The raw bytes into the file; the count received (short when the input ended).
unsigned long receive(FILE* f, unsigned long length, crcthp& crc)
{
    const session_t* s = cursession();
    unsigned char buf[CHUNK];
    unsigned long got = 0;
    int n = 0;
    while (got < length && !input_gone()) {
        const int c = inchar();
        if (c < 0) break;
        buf[n++] = static_cast<unsigned char>(c);
        ++got;
        if (n == CHUNK) {
            crc.add(buf, std::size_t(n));
            std::fwrite(buf, 1, std::size_t(n), f);
            n = 0;
            rearm(s);
            wait_event(EV_SLICE);
        }
    }
    crc.add(buf, std::size_t(n));
    std::fwrite(buf, 1, std::size_t(n), f);
    return got;
}

// After the binary part the input goes back to where it came from.
void restore_input(session_t* s)
{
    tcb* t = curtcb();
    if (!t || t->inkind != IO_FILE) return;
    if (s->infile >= 0) s_close(s->infile);
    s->infile = -1;
    t->inkind = s->previnkind;
    if (s->previnkind == IO_FILE) {
        s->infile = s->savedinfile;
        t->inkind = s->savedinkind;
        s->savedinfile = -1;
    }
}

void report(const session_t* s, std::uint16_t crc, unsigned long got, std::int32_t start,
            bool ok)
{
    if (!ok) {
        if (s->fwdmode && !(s->options & optbit('F'))) putf("|");
        else if (!s->fwdmode) putf("\nCRC-Error\n");
        return;
    }
    if (s->fwdmode) return;
    std::int32_t secs = utctime() - start;
    if (secs < 1) secs = 1;
    putf("\nBIN-RX OK %05u/%04Xh, %lu bit/s\n", unsigned(crc), unsigned(crc), got * 8 / static_cast<unsigned long>(secs));
}

// Writes the binary part behind the text; the bytes received.
unsigned long store_part(session_t* s, const autobin& a, crcthp& crc)
{
    FILE* f = s_fopen(s->filename, "lr+b");
    if (!f) {
        trace(2, "writebin", "open %s", s->filename);
        return 0;
    }
    s_fsetopt(f, 1);
    if (filesize(s->filename) != s->eqfield) trace(2, "writebin", "wrong filesize");
    std::fseek(f, 0, SEEK_END);
    const std::uint8_t zeros[BINRECORD] = {};
    std::fwrite(zeros, 1, sizeof zeros, f);
    const unsigned long got = receive(f, a.length, crc);
    char line[BINRECORD + 1];
    recordline(a, crc.value(), line, sizeof line);
    std::uint8_t record[BINRECORD];
    binrecord(line, record);
    std::fseek(f, s->eqfield, SEEK_SET);
    std::fwrite(record, 1, sizeof record, f);
    s_fclose(f);
    return got;
}

} // namespace

long writebin(const char* line, FILE* file)
{
    setfuncname("writebin");
    session_t* s = cursession();
    if (!s || !line) {
        if (file) s_fclose(file);
        return 0;
    }
    autobin a;
    parse(line, a);
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    s->eqfield = std::int32_t(std::ftell(file));
    s_fclose(file);
    long result = 0;
    if (a.length) {
        if (!s->fwdmode) {
            putf("#OK#\n");
            flushout();
        }
        const std::int32_t start = utctime();
        crcthp crc;
        const unsigned long got = store_part(s, a, crc);
        // a part that stopped short is no message, whatever its CRC says
        const bool whole = got == a.length;
        if (!whole) trace(2, "writebin", "binary part ended after %lu of %lu bytes", got, a.length);
        const bool ok = whole && (!a.hascrc || a.expected == crc.value());
        report(s, crc.value(), got, start, ok);
        if (ok) result = long(got);
    }
    restore_input(s);
    return result;
}

} // namespace vm
