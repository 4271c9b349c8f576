// wantmail_convat.cpp — address conversion through "convat.vmr": each line
// names an old address word and the new one; lines apply in file order, so a
// later line sees what an earlier one made.
#include "store/accept.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr int CONVLINE = 79;
constexpr int ADDRWORD = 39;
constexpr int ADDRESSBUF = 40;

} // namespace

void convat(char* address)
{
    if (!address || !address[0]) return;
    FILE* f = s_fopen("convat.vmr", "srt");
    if (!f) return;
    const session_t* s = cursession();
    char line[CONVLINE + 2];
    while (std::fgets(line, sizeof line, f)) {
        const std::size_t len = std::strlen(line);
        if (len && line[len - 1] != '\n' && !std::feof(f)) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {}
        }
        cut_at(line, ';');
        rtrim(line);
        const char* p = line + skip_blanks(line);
        if (std::strlen(p) < 2) continue;
        char oldaddr[ADDRWORD + 1], newaddr[CONVLINE + 1];
        p = getword(p, oldaddr, ADDRWORD);
        getword(p, newaddr, CONVLINE);
        if (!newaddr[0] || strcasecmp(oldaddr, address)) continue;
        if (std::strlen(newaddr) >= ADDRESSBUF) continue;
        strupr_ascii(newaddr);
        if (s && !s->fwdmode) putf("Converting: %s -> %s\n", address, newaddr);
        std::memcpy(address, newaddr, std::strlen(newaddr) + 1);  // fits: checked above
    }
    s_fclose(f);
}

} // namespace vm
