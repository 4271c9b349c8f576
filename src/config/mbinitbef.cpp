// mbinitbef.cpp — the parameter keys and the parser of one parameter line.
//
// A line is "key value" or "key = value"; keys may be abbreviated (the
// keyword lookup of the command table decides), values are converted and
// checked per key. Out-of-range values are corrected with a level-2 trace.
#include "commands/keyword.h"
#include "config/params.h"
#include "config/params_private.h"
#include "kernel/fileutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

using params_detail::copy_cut;

// Turns one text line into a change of the parameter block par. mbinitbef cleans a copy of the
// line, looks its key up in keynames and calls the setter in the keys entry at the same position;
// the setter converts the value and stores it at once, and saving is left to the callers. parload
// feeds it the file's lines with fileflag 1 after resetting par to the defaults, parcommand a
// typed line with 0. Line order matters where a setter reads a field that another one sets:
// callformat looks at boxcall, maxpaclen at minpaclen.
constexpr const char* NAME = "mbinitbef";

// Parsing stops at the first character that is no digit, so "60 days" gives 60.
long number(const char* v)
{
    return std::strtol(v, nullptr, 10);   // no digits: 0
}

// The file's 16-bit numbers: "%u" keys and "%d" keys.
int u16(const char* v) { return std::uint16_t(number(v)); }
// Both conversions keep the low 16 bits: "-1" becomes 65535 through u16 but stays -1 here, and
// "65537" becomes 1 in both. The range checks in the setters see the value after this reduction.
int n16(const char* v) { return std::int16_t(number(v)); }

// toupper is undefined for negative arguments, hence the cast for bytes above 127.
void upper(char* s) { for (; *s; ++s) *s = char(std::toupper(static_cast<unsigned char>(*s))); }
void lower(char* s) { for (; *s; ++s) *s = char(std::tolower(static_cast<unsigned char>(*s))); }

using setter = void (*)(const char* value, int fileflag);

// The member pointer is a template argument, so each field gets its own plain function of type
// setter, which the keys table can hold without extra data.
template <auto F> void set_n(const char* v, int) { par.*F = n16(v); }
template <auto F> void set_u(const char* v, int) { par.*F = u16(v); }
// The limit comes from the field's own array size: sysopcall, with 7 bytes, keeps 6 characters. F
// must therefore name a char array, not a pointer.
template <auto F> void set_text(const char* v, int) { copy_cut(par.*F, sizeof(par.*F), v); }
template <auto F> void set_upper(const char* v, int) { set_text<F>(v, 0); upper(par.*F); }
template <int K> void set_letters(const char* v, int) { par.opt[K] |= letter_mask(v); }
// For keys that are recognised but change nothing; without an entry they would be reported as
// unknown.
void ignore(const char*, int) {}

// Lifetimes in days: 0 means "no limit", which is 999.
template <auto F> void set_days(const char* v, int)
{
    // The stored value is already 999 when the file says 0, so a later save writes 999.
    const int x = u16(v);
    par.*F = x ? x : 999;
}

// Sets boxadress and derives boxcall from it, so the two change together. "ab1cd-8.#bay.deu.eu" is
// stored in upper case, cut at the dot to "AB1CD-8", then to six characters "AB1CD-", and at the
// hyphen to "AB1CD".
void set_boxaddress(const char* v, int fileflag)
{
    set_upper<&params_t::boxadress>(v, fileflag);
    char call[sizeof par.boxadress];
    std::strcpy(call, par.boxadress);
    if (char* p = std::strchr(call, '.'))
        *p = '\0';
    // boxcall holds six characters and a NUL; this cut is what keeps the strcpy below within it.
    call[6] = '\0';
    if (char* p = std::strchr(call, '-'))
        *p = '\0';
    std::strcpy(par.boxcall, call);
    // A valid address typed by the sysop also clears disable. A file line does not, so there the
    // DISABLE key alone decides.
    if (!fileflag && params_detail::valid_call(par.boxcall))
        par.disable = 0;
}

// USERPATH and INFOPATH: box-relative directories in the canonical form.
template <auto F> void set_path(const char* v, int)
{
    // Work happens in a local copy of the field's size, so the strcpy below fits and xmkdir gets
    // the same text that is stored. "USER\Info\" becomes "user/info".
    char path[sizeof(par.*F)];
    copy_cut(path, sizeof path, v);
    lower(path);
    for (char* p = path; *p; ++p)
        if (*p == '\\')
            *p = '/';
    const std::size_t n = std::strlen(path);
    // One slash at the end is removed, not a run of them.
    if (n && path[n - 1] == '/')
        path[n - 1] = '\0';
    std::strcpy(par.*F, path);
    xmkdir(path);
}

// Replaces the whole list by up to MAXMYCALL calls separated by blanks; a fifth call is ignored.
void set_mycall(const char* v, int)
{
    // Clearing first matters twice: slots the line does not fill become empty, which ends the list
    // for derive_mycalls, and the memcpy below relies on the zero bytes for its terminator.
    std::memset(par.mycall, 0, sizeof par.mycall);
    for (int n = 0; n < MAXMYCALL; ++n) {
        while (*v == ' ')
            ++v;
        if (!*v)
            break;
        std::size_t len = std::strcspn(v, " ");
        // A slot takes nine characters at most, leaving the tenth byte as NUL.
        const std::size_t take = len < sizeof par.mycall[n] ? len : sizeof par.mycall[n] - 1;
        std::memcpy(par.mycall[n], v, take);
        upper(par.mycall[n]);
        // Advances by the full length, not by the copied part, so the tail of an overlong call is
        // not taken for the next one.
        v += len;
    }
}

void set_maxbids(const char* v, int)
{
    // A 64-bit value is needed because the upper limit, 4294967295, does not fit a signed 32-bit
    // number. Text without digits gives 0 and ends at the lower limit.
    long long x = std::strtoll(v, nullptr, 10);
    if (x < 131072)
        x = 131072;
    // Without this limit the cast would wrap: 5000000000 would turn into 705032704.
    if (x > 0xffffffffLL)
        x = 0xffffffffLL;
    par.maxbids = std::uint32_t(x);
}

void set_oldestbeacon(const char* v, int)
{
    const int x = u16(v);
    // 0 and values above 1000 become 1 without a trace; 1000 itself is kept.
    par.oldestbeacon = (x == 0 || x > 1000) ? 1 : x;
}

void set_bidoffset(const char* v, int)
{
    const int x = u16(v);
    // Values above 3 fall back to 0 silently. A negative number gets there too, since "-1" arrives
    // as 65535.
    par.bidoffset = x > 3 ? 0 : x;
}

void set_ltquery(const char* v, int)
{
    const int x = u16(v);
    par.ltquery = x > 2 ? 0 : x;
}

void set_tellmode(const char* v, int)
{
    const int x = u16(v);
    // Too large a value goes to the upper end here, so 7 becomes 2, whereas ltquery falls back to
    // 0.
    par.tellmode = x > 2 ? 2 : x;
}

void set_callformat(const char* v, int)
{
    const int x = n16(v);
    // The new format is stored before the check below because valid_call tests under the current
    // callformat. If boxcall fails under it, 2 is kept instead; the box address must therefore be
    // set before this key.
    par.callformat = (x < 0 || x > 2) ? 0 : x;
    if (!params_detail::valid_call(par.boxcall)) {
        trace(2, NAME, "box callformat wrong, not saved");
        par.callformat = 2;
    }
}

void set_paclen(const char* v, int)
{
    int x = n16(v);
    // 0 is a permitted value of its own; otherwise 40 and 255 are the inclusive limits, and 300 or
    // 39 ends as 0.
    if (x != 0 && (x < 40 || x > 255)) {
        trace(2, NAME, "paclen only between 40-255 or 0");
        x = 0;
    }
    par.paclen = x;
}

void set_minpaclen(const char* v, int)
{
    int x = n16(v);
    if (x < 40) {
        trace(2, NAME, "minpaclen too small, now 40");
        x = 40;
    }
    par.minpaclen = x;
}

void set_maxpaclen(const char* v, int)
{
    int x = n16(v);
    // The lower limit is minpaclen as it stands at this moment. With minpaclen 100, a value of 120
    // is kept, while 100 or 90 becomes 256.
    if (x > 256) {
        trace(2, NAME, "maxpaclen too big, now 256");
        x = 256;
    } else if (x <= par.minpaclen) {
        trace(2, NAME, "maxpaclen <= minpaclen, now 256");
        x = 256;
    }
    par.maxpaclen = x;
}

void set_summertime(const char* v, int)
{
    int x = n16(v);
    if (x != 0 && x != 1) {
        trace(2, NAME, "summertime only 0 or 1, set to 1");
        x = 1;
    }
    par.summertime = x;
}

// Pairs a key with its setter; the position in the table is the link between the lookup result and
// the setter.
struct key_entry {
    const char* name;
    setter set;
};

// Table order decides abbreviations: "def" is DEFPROMPT, "tr" TRACELEVEL.
constexpr key_entry keys[] = {
    {"BOXADRESS", set_boxaddress},
    {"BOXADDRESS", set_boxaddress},
    {"BOXHEADER", set_text<&params_t::boxheader>},
    {"SYSOPCALL", set_upper<&params_t::sysopcall>},
    {"SYSOPBELL", set_u<&params_t::sysopbell>},
    {"INFOLIFE", set_days<&params_t::infolife>},
    {"USERLIFE", set_days<&params_t::userlife>},
    {"OLDESTFWD", set_days<&params_t::oldestfwd>},
    {"OLDESTBEACON", set_oldestbeacon},
    {"TRACELEVEL", set_u<&params_t::tracelevel>},
    {"FWDTRACE", set_u<&params_t::fwdtrace>},
    {"USERPATH", set_path<&params_t::userpath>},
    {"INFOPATH", set_path<&params_t::infopath>},
    {"FWDSSID", set_u<&params_t::fwdssid>},
    {"USERQUOTA", set_n<&params_t::userquota>},
    {"USVSENSE", set_n<&params_t::usvsense>},
    {"WATCHDOG", set_n<&params_t::watchdog>},
    {"MAXLOGINS", set_n<&params_t::maxlogins>},
    {"DISABLE", set_n<&params_t::disable>},
    {"DEFPROMPT", set_text<&params_t::defprompt>},
    {"DEFHELP", set_u<&params_t::defhelp>},
    {"DEFLINES", set_u<&params_t::deflines>},
    {"DEFLF", set_u<&params_t::deflf>},
    {"DEFSWAPLF", set_u<&params_t::defswaplf>},
    {"DEFCMD", set_upper<&params_t::defcmd>},
    {"DEFSPEECH", ignore},
    {"DEFIDIR", set_letters<OPT_IDIR>},
    {"DEFUDIR", set_letters<OPT_UDIR>},
    {"DEFILIST", set_letters<OPT_ILIST>},
    {"DEFULIST", set_letters<OPT_ULIST>},
    {"MAILBEACON", set_n<&params_t::mailbeacon>},
    {"PURGEHOUR", ignore},
    {"DEFIREAD", set_letters<OPT_IREAD>},
    {"DEFUREAD", set_letters<OPT_UREAD>},
    {"DEFCHECK", set_letters<OPT_CHECK>},
    {"DEFPS", set_letters<OPT_PS>},
    {"READLOCK", set_n<&params_t::readlock>},
    {"NEXTBID", ignore},
    {"NEXTFILE", ignore},
    {"SCROLLDELAY", ignore},        // the refresh interval is fixed
    {"TIMESLOT", ignore},           // the time slice is fixed
    {"DOSINPUT", set_n<&params_t::dosinput>},
    {"HADRSTORE", ignore},
    {"USERPW", set_n<&params_t::userpw>},
    {"REMERASE", set_u<&params_t::remerase>},
    {"ERASELOG", set_u<&params_t::eraselog>},
    {"CREATEBOARD", set_n<&params_t::createboard>},
    {"MAXBIDS", set_maxbids},
    {"FWDTIMEOUT", set_u<&params_t::fwdtimeout>},
    {"USRTIMEOUT", set_u<&params_t::usrtimeout>},
    {"MYCALL", set_mycall},
    {"NOPURGE", set_u<&params_t::nopurge>},
    {"SAVEBROKEN", set_n<&params_t::savebroken>},
    {"BIDOFFSET", set_bidoffset},
    {"CALLFORMAT", set_callformat},
    {"PACLEN", set_paclen},
    {"MINPACLEN", set_minpaclen},
    {"MAXPACLEN", set_maxpaclen},
    {"ALTBOARDINFO", set_n<&params_t::altboardinfo>},
    {"TIMEOUTWARNING", set_n<&params_t::timeoutwarning>},
    {"NOUNKNOWNROUTE", set_n<&params_t::nounknownroute>},
    {"ASKLOGIN", set_n<&params_t::asklogin>},
    {"SMOOTHHEADER", set_n<&params_t::smoothheader>},
    {"SFONLY", set_n<&params_t::sfonly>},
    {"M_FILTER", set_text<&params_t::m_filter>},
    {"OLDUMAIL", set_u<&params_t::oldumail>},
    {"LTQUERY", set_ltquery},
    {"DEFSTATUS", set_u<&params_t::defstatus>},
    {"TELLMODE", set_tellmode},
    {"NOPOPSMTP", ignore},
    {"HTTPACCOUNT", ignore},
    {"DEFHTTPSURFACE", ignore},
    {"HTTPGUESTFIRST", ignore},
    {"HTTPTTYPW", ignore},
    {"HTTPSHOWSYSOPCALL", ignore},
    {"HTTPROBOTS", ignore},
    {"UNSECURETTYPW", ignore},
    {"HOLDTIME", set_u<&params_t::holdtime>},
    {"DEFREA", set_n<&params_t::defrea>},
    {"DEFHOLD", set_u<&params_t::defhold>},
    {"SUMMERTIME", set_summertime},
    {"CRTSAVE", set_u<&params_t::crtsave>},
    {"PCISUTC", set_n<&params_t::pcisutc>},
    {"STIMEOFFSET", set_n<&params_t::stimeoffset>},
    {"DEFFBBCHECKMODE", set_u<&params_t::deffbbcheckmode>},
    // Written by the save but no setting of its own: read back without a
    // complaint, and last so that no abbreviation changes.
    {"TCPIPTRACE", ignore},
};
constexpr std::size_t NKEYS = sizeof keys / sizeof keys[0];
// A new key needs this count raised as well, or the build stops.
static_assert(NKEYS == 86);

// Built from keys at compile time, so names and setters cannot get out of step. The array has one
// element more than there are keys; its null pointer marks the end for the lookup.
constexpr auto keynames = [] {
    std::array<const char*, NKEYS + 1> a{};
    for (std::size_t i = 0; i < NKEYS; ++i)
        a[i] = keys[i].name;
    return a;
}();

bool is_blank_or_comma(char c) { return c == ' ' || c == ','; }

void cut_trailing_blanks(char* s)
{
    std::size_t n = std::strlen(s);
    while (n && s[n - 1] == ' ')
        s[--n] = '\0';
}

} // namespace

// Points into static storage, so the result stays valid for the whole run and is not to be freed.
const char* const* parkeys()
{
    return keynames.data();
}

int mbinitbef(const char* line, int fileflag)
{
    setfuncname(NAME);
    // parcommand skips the same leading blanks and commas when it picks out the key to show.
    while (is_blank_or_comma(*line))
        ++line;
    if (!*line || *line == ';' || *line == '[')
        return 1;

    // Setters work on this copy, never on the caller's text. It holds 255 characters, one more
    // than read_line delivers, so only longer typed lines are cut.
    char buf[256];
    copy_cut(buf, sizeof buf, line);
    if (fileflag) {
        if (char* p = std::strchr(buf, ';'))
            *p = '\0';
    }
    // Also for typed lines: a line end inside a value would split the saved
    // line and smuggle a second parameter into "init.vmr".
    for (char* p = buf; *p; ++p)
        if (static_cast<unsigned char>(*p) < ' ')
            *p = ' ';

    char* value = buf;
    while (*value == ' ')       // a leading tab of the file is a blank by now
        ++value;
    // The result counts from 1, so 0 can mean "not found"; value is expected behind the key
    // afterwards.
    const int key = findkeyword(keynames.data(), value, 0);
    if (!key)
        return 0;
    if (*value == '=')
        ++value;
    while (*value == ' ')
        ++value;
    cut_trailing_blanks(value);
    // A key without a value leaves the parameter as it is and still counts as taken. The bare
    // "mycall" line of a saved file thus keeps the default, an empty list.
    if (*value)
        keys[key - 1].set(value, fileflag);
    return 1;
}

} // namespace vm
