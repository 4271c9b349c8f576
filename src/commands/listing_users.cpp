// listing_users.cpp — DIR USERS, and the mail beacon: the calls of users at
// home here with personal mail newer than their last login, sent as unproto
// frames to the destinations of "beacon.vmr" (cron job "beacon").
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "kernel/makro.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/index.h"
#include "users/userdb.h"

#include <cctype>
#include <cstring>

namespace vm {

listing_hooks_t listing_hooks;

namespace {

constexpr int HEADLEN = 150;          // characters of "beachead.vmr" used
constexpr int MAKROCHUNK = 60;        // characters expanded at a time
constexpr int FRAMEFULL = 220;        // a frame longer than this is closed
constexpr int LINEFULL = 244;
constexpr int CALLSPERLINE = 10;
constexpr int DESTLEN = 70;
constexpr int USERSPERLINE = 11;
constexpr std::int32_t DAY = 86400;
constexpr int MARKPOS = 14;
constexpr int READPOS = 22;

bool iscall(const char* text)
{
    char probe[12];
    std::snprintf(probe, sizeof probe, "%s", text);
    return probe[0] && callcheck(probe);
}

// Builds the beacon text: frames separated by one NUL, the end by two.
struct beacontext {
    char* buf;
    int size;
    int len = 0;
    int frame = 0;            // length of the current frame
    int line = 0;             // length of the current line
    int calls = 0;            // calls on the current line
    beacontext(char* b, int n) : buf(b), size(n)
    {
        if (buf && size > 1) buf[0] = buf[1] = 0;
    }
    bool room(int n) const { return buf && len + n + 3 < size; }
    void add(const char* text)
    {
        for (; *text && room(1); ++text) {
            buf[len++] = *text;
            ++frame;
            line = *text == '\n' ? 0 : line + 1;
        }
        if (buf) buf[len] = buf[len + 1] = 0;
    }
    void endline()
    {
        add("\n");
        calls = 0;
        if (frame > FRAMEFULL && room(1)) {
            buf[len++] = 0;          // the next frame starts behind it
            frame = 0;
            buf[len] = buf[len + 1] = 0;
        }
    }
    void call(const char* c)
    {
        char word[12];
        std::snprintf(word, sizeof word, " %s", c);
        add(word);
        if (++calls >= CALLSPERLINE || line >= LINEFULL) endline();
    }
};

// "beachead.vmr" with its percent macros expanded, ending with a newline.
void header(beacontext& t)
{
    FILE* f = s_fopen("beachead.vmr", "srt");
    if (!f) return;
    char text[HEADLEN + 1] = {};
    const std::size_t n = std::fread(text, 1, HEADLEN, f);
    s_fclose(f);
    text[n] = 0;
    replace_all(text, '\r', ' ');
    rtrim(text);
    // The macro expander takes short texts: expand in pieces, never
    // splitting a "%" from its letter.
    for (int at = 0; text[at];) {
        int take = MAKROCHUNK;
        const int left = int(std::strlen(text + at));
        if (take > left) take = left;
        if (take < left && text[at + take - 1] == '%') ++take;
        char piece[MAKROCHUNK + 2];
        std::snprintf(piece, sizeof piece, "%.*s", take, text + at);
        char out[MAKROLEN];
        t.add(expandmakro(piece, out));
        at += take;
    }
    t.endline();
}

// Whether a mailbox has mail for the beacon (beacon 1) or any message to
// show (beacon 0), from its index read from the newest record back.
bool hasnewmail(const char* call, bool beacon, std::uint32_t options, std::int32_t oldest)
{
    char path[80];
    std::snprintf(path, sizeof path, "%s/%s/list.vmr", par.userpath, call);
    strlwr_ascii(path);
    FILE* f = s_fopen(path, "srb");
    if (!f) return false;
    long count = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) count = std::ftell(f) / INDEXRECORD;
    bool found = false;
    std::int32_t lastlogin = 0;
    int home = -1;
    char rec[INDEXRECORD];
    for (long i = count - 1; i >= 0 && !found; --i) {
        if (std::fseek(f, i * INDEXRECORD, SEEK_SET) != 0 ||
            std::fread(rec, 1, sizeof rec, f) != sizeof rec)
            break;
        const bool shown = rec[MARKPOS] == '>' || (options & optbit('V'));
        if (!beacon) {
            found = shown;
            continue;
        }
        char name[8] = {};
        std::memcpy(name, rec, 7);
        const std::int32_t t = name[0] > ' ' ? f2time(name) : 0;
        if (t < oldest) break;
        if (!shown || rec[READPOS] == 'R') continue;
        if (home < 0) home = ishomebbs(call, &lastlogin);
        found = home == 1 && lastlogin < t;
        break;              // older messages are older than this login too
    }
    s_fclose(f);
    return found;
}

} // namespace

int beachead(char* text)
{
    setfuncname("beachead");
    const session_t* s = cursession();
    const std::uint32_t options = s ? s->options : 0;
    beacontext t(text ? text : nullptr, text ? BEACONTEXT : 0);
    if (text) header(t);
    const std::int32_t oldest = utctime() - std::int32_t(par.oldestbeacon) * DAY;
    long count = 0;
    dirslot* names = dirsort(par.userpath, 1, &count);
    int found = 0;
    int column = 0;
    for (long i = 0; names && i < count; ++i) {
        char call[8];
        std::snprintf(call, sizeof call, "%s", names[i]);
        strupr_ascii(call);
        if (!iscall(call) || !hasnewmail(call, text != nullptr, options, oldest)) continue;
        ++found;
        if (text) {
            t.call(call);
            continue;
        }
        putf("%-7s", call);
        if (++column == USERSPERLINE) {
            putf("\n");
            column = 0;
        }
        if (stoptest()) break;
    }
    if (names) t_free(names);
    if (!text) {
        if (column) putf("\n");
        return found;
    }
    if (t.calls) t.endline();
    if (!found && par.mailbeacon == 1) t.add("NONE\n");
    for (int i = 0; i < t.len; ++i)
        text[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    return found;
}

void dirusers(char* args)
{
    setfuncname("dirusers");
    char word[DIRBOARDWORD + 1];
    const char* rest = getword(args ? args : "", word, DIRBOARDWORD);
    char pattern[SEARCHLEN + 1];
    std::snprintf(pattern, sizeof pattern, "%s", rest);
    rtrim(pattern);
    switch (std::toupper(static_cast<unsigned char>(word[0]))) {
    case 'A': listcalls(pattern, 0); break;
    case 'L': listcalls(pattern, 1); break;
    case 'M': dmusers(pattern); break;
    default:
        putm(36);
        beachead(nullptr);
        break;
    }
}

void mailbeacon(char* param)
{
    (void)param;
    setfuncname("mailbeacon");
    if (!semalock("beacon")) return;
    if (par.disable || semalocked("purgereorg")) {
        semaunlock("beacon");
        return;
    }
    t_block block(BEACONTEXT, "beac");
    char* text = static_cast<char*>(block.get());
    int users = 0, num = 0, frames = 0;
    unsigned long len = 0;
    if (text) users = beachead(text);
    FILE* f = text && (par.mailbeacon || users) ? s_fopen("beacon.vmr", "srt") : nullptr;
    char dest[DESTLEN + 2];
    while (f && std::fgets(dest, sizeof dest, f)) {
        if (!std::strchr(dest, '\n') && !std::feof(f)) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {}
        }
        cut_lineend(dest);
        rtrim(dest);
        if (!dest[skip_blanks(dest)]) continue;
        ++num;
        for (const char* fr = text; *fr; fr += std::strlen(fr) + 1) {
            if (listing_hooks.sendui) listing_hooks.sendui(dest + skip_blanks(dest), fr);
            ++frames;
            len += std::strlen(fr);
            wait_event(EV_YIELD);
        }
    }
    if (f) s_fclose(f);
    trace(1, "mailbeacon", "len=%lu num=%d frames=%d users=%d", len, num, frames, users);
    semaunlock("beacon");
}

} // namespace vm
