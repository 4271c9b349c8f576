// userdefaults.cpp — what a new user gets: the box's default settings from
// the parameter block and the language of the call's prefix.
#include "users/userdb.h"

#include "commands/output.h"
#include "config/params.h"
#include "kernel/strutil.h"

#include <cstdio>
#include <cstring>

namespace vm {

static void copytext(char* field, int size, const char* text) {
    std::snprintf(field, std::size_t(size), "%s", text ? text : "");
}

// loadtime, recno, next and status survive: the record keeps its place in
// the files, and a status the sysop gave it is not reset.
void userdefaults(const char* call, user_t* u) {
    const std::int32_t loadtime = u->loadtime;
    const std::uint32_t recno = u->recno, next = u->next;
    const std::uint16_t status = u->status;
    *u = user_t{};
    u->loadtime = loadtime;
    u->recno = recno;
    u->next = next;
    u->status = status;

    copytext(u->call, sizeof u->call, call);
    strupr_ascii(u->call);
    copytext(u->prompt, sizeof u->prompt, par.defprompt);
    copytext(u->speech, sizeof u->speech, speechofcall(u->call));
    copytext(u->command, sizeof u->command, par.defcmd);
    u->helplevel = std::uint16_t(par.defhelp);
    u->lf = std::uint16_t(par.deflf < 0 ? 6 : par.deflf);   // 6 stands for -1
    u->lines = std::uint16_t(par.deflines);
    for (int i = 0; i < 8; ++i) u->optmask[i] = par.opt[i];
    u->fhold = std::uint16_t(par.defhold);
    u->readlock = std::uint8_t(par.defrea);
    u->paclen = std::uint16_t(par.paclen);
    u->fbbcheckmode = std::uint8_t(par.deffbbcheckmode);
    u->httpsurface = 1;   // the parameter DEFHTTPSURFACE is always 1
}

} // namespace vm
