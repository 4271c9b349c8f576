// params.h — the process-wide box parameter block, loaded from "init.vmr" at
// start and by the sysop command NEW, and written back in a canonical layout
// after every load and every change.
//
// Fields are named after their keys in lower case. The member initialisers are
// the defaults: a load starts from `params_t{}`. Numbers of kind "n" are 16-bit
// values of the file: keys written with "%u" hold 0..65535, the others
// -32768..32767.
#pragma once

#include <cstdint>

namespace vm {

// The eight default option masks, in the order of the option kinds of the
// command parser (info/user DIR, LIST, READ, then CHECK and PS).
enum opt_kind : int {
    OPT_IDIR = 0, OPT_UDIR = 1, OPT_ILIST = 2, OPT_ULIST = 3,
    OPT_IREAD = 4, OPT_UREAD = 5, OPT_CHECK = 6, OPT_PS = 7
};

// Mask of option letters: 'A' is bit 0; anything but A..Z (either case) is skipped.
constexpr std::uint32_t letter_mask(const char* letters)
{
    std::uint32_t m = 0;
    for (; *letters; ++letters) {
        const char c = *letters;
        if (c >= 'A' && c <= 'Z')
            m |= std::uint32_t(1) << (c - 'A');
        else if (c >= 'a' && c <= 'z')
            m |= std::uint32_t(1) << (c - 'a');
    }
    return m;
}

constexpr int MAXMYCALL = 4;      // link calls the box answers on

struct params_t {
    char boxadress[40] = "MYCALL.#BAY.DEU.EU"; // BOXADDRESS, upper case
    char boxcall[7] = "MYCALL";  // the part of the address before '.', '-'
    char boxheader[45] = "Velomar";
    char sysopcall[7] = "SYSOP"; // not a call sign: nobody's until configured
    int sysopbell = 0;
    int infolife = 999;
    int userlife = 999;
    int oldestfwd = 30;
    int oldestbeacon = 1;
    int tracelevel = 1;
    int fwdtrace = 0;
    char userpath[29] = "user";
    char infopath[29] = "info";
    int fwdssid = 8;
    int userquota = 0;
    int usvsense = 0;
    int watchdog = 6;
    int maxlogins = 0;
    int disable = 1;
    char defprompt[21] = "(%b)-->";
    int defhelp = 2;
    int deflines = 0;
    int deflf = 0;
    int defswaplf = 2;
    char defcmd[21] = "D";
    std::uint32_t opt[8] = {     // DEFIDIR, DEFUDIR, DEFILIST, DEFULIST, DEFIREAD, DEFUREAD, DEFCHECK, DEFPS
        letter_mask("ADEKLMWYZ"), letter_mask("ADKLMTWYZ"),
        letter_mask("ABDJQTWXY"), letter_mask("ABDJQTWXY"),
        letter_mask("ABDEILMPRTUWYZ"), letter_mask("ABDEILMPRTUWYZ"),
        letter_mask("ABDEJLMWXY"), 0};
    int mailbeacon = 1;
    int readlock = 0;
    int scrolldelay = 1;         // written back only; the refresh interval is fixed
    int timeslot = 2;            // written back only; the time slice is fixed
    int dosinput = 1;
    int userpw = 1;
    int remerase = 1;
    int eraselog = 0;
    int createboard = 1;
    std::uint32_t maxbids = 8388608;
    int fwdtimeout = 60;
    int usrtimeout = 0;
    char mycall[MAXMYCALL][10] = {}; // MYCALL: up to 4 link calls, empty = unused
    int nopurge = 0;
    int savebroken = 0;
    int bidoffset = 0;
    int callformat = 0;
    int paclen = 0;
    int minpaclen = 40;
    int maxpaclen = 256;
    int altboardinfo = 0;
    int timeoutwarning = 1;
    int nounknownroute = 0;
    int asklogin = 0;
    int smoothheader = 0;
    int sfonly = 0;
    char m_filter[51] = "off";
    int oldumail = 0;
    int ltquery = 0;
    int defstatus = 0;
    int tellmode = 2;
    int holdtime = 0;
    int defrea = 0;
    int defhold = 0;
    int summertime = 1;
    int crtsave = 0;
    int pcisutc = 0;
    int stimeoffset = 1;
    int deffbbcheckmode = 0;
    std::int32_t loadtime = 0;   // UTC seconds of the last load
};

extern params_t par;

// One parameter line. `fileflag` is 1 for a line of "init.vmr" (comments after
// ';' are dropped), 0 for a sysop command; control characters become blanks
// in both. Returns 1 when the line was taken or ignored (comment, section,
// empty value), 0 for an unknown key.
int mbinitbef(const char* line, int fileflag);

// The whole load: defaults, the "vmr.ini" rule, "init.vmr", save, link calls
// and the box's own H-address entry.
void parload();

// Writes "init.vmr" through "init.$$$", keeping the previous file as
// "init.bak". Returns 1 saved, 0 not saved (traced).
int parsave();

// The sysop fallback for a line that is no sysop command: sets the parameter,
// saves and shows the saved lines of the key. Returns 1 taken, 0 unknown key.
int parcommand(const char* line);

// The key names in table order, null-terminated (for the keyword lookup).
const char* const* parkeys();

} // namespace vm
