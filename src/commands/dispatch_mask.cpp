// dispatch_mask.cpp — keeps passwords out of the trace, the command log and
// the process list's input column.
//
// The masker is deliberately generous: an ALTER option word that could be an
// abbreviation of PW or TTYPW ("P", "PW", "T" ... "TTYPW") counts as a
// password option, so that a misspelt or newly abbreviated password line is
// never logged in the clear.
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/keyword.h"
#include "kernel/trace.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

const char* skipblanks(const char* p)
{
    while (blank(*p)) ++p;
    return p;
}

// The word at p, upper-cased, ending at a blank, '=' or the end.
int wordlen(const char* p)
{
    int n = 0;
    while (p[n] && !blank(p[n]) && p[n] != '=') ++n;
    return n;
}

bool prefix_of(const char* p, int n, const char* word)
{
    if (n == 0 || n > int(std::strlen(word))) return false;
    for (int i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(p[i])) != word[i]) return false;
    return true;
}

// Behind the word at p and the blanks or '=' after it.
const char* nextword(const char* p)
{
    p += wordlen(p);
    while (blank(*p) || *p == '=') ++p;
    return p;
}

// ALTER's password options: the value behind them is secret.
const char* alter_secret(const char* p)
{
    p = skipblanks(p);
    const int n = wordlen(p);
    if (prefix_of(p, n, "PW") || prefix_of(p, n, "TTYPW")) return nextword(p);
    return nullptr;
}

// Where the secret part of a command line begins, or null.
const char* secret_start(const char* line)
{
    const char* p = skipblanks(line);
    int len = 0;
    const int cmd = keyword_lookup(cmdkeywords(), p, 0, &len);
    switch (cmd) {
    case C_PW: case C_SYSOP: case C_PRIV: case C_MD2: case C_MD5:
        return skipblanks(p + len);
    case C_ALTER:
        return alter_secret(p + len);
    case C_NONE: {
        // the sysop's SETUSER <call> <option> <value> runs ALTER for a call
        const int n = wordlen(p);
        if (n >= 4 && prefix_of(p, n, "SETUSER")) return alter_secret(nextword(nextword(p)));
        return nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace

int ispwcommand(const char* line)
{
    if (!line) return 0;
    const char* secret = secret_start(line);
    return secret && *skipblanks(secret) ? 1 : 0;
}

void cmd_masker(const char* in, char* out, unsigned outsize)
{
    if (!out || !outsize) return;
    out[0] = 0;
    if (!in) return;
    const char* secret = secret_start(in);
    if (!secret || !*skipblanks(secret)) {
        std::snprintf(out, outsize, "%s", in);
        return;
    }
    std::snprintf(out, outsize, "%.*s***", int(secret - in), in);
}

void dispatch_init()
{
    set_cmdmask(cmd_masker);
}

namespace {
// Installed as soon as the dispatcher is part of the program, so that even a
// trace before the first command line is masked.
const struct mask_installer {
    mask_installer() { set_cmdmask(cmd_masker); }
} installer;
} // namespace

} // namespace vm
