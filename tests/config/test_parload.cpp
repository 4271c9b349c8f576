// Loading "init.vmr": a hand-edited file comes back in the canonical layout
// with the exact traces, the previous file is kept as "init.bak", "vmr.ini"
// replaces a smaller "init.vmr", and the link calls are derived.
#include "config/params.h"
#include "param_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vm::test {
namespace {

// Puts parameter files into the temporary home, runs parload() and compares the files, the traces
// and the global par with what is expected. The three constants at the top belong together:
// handmade is the input, handmade_traces and canonical are what one load makes of it, so a change
// to one usually needs a change to the others. The canonical text is also used as input, to show
// that a saved file loads back to itself. The table tests write their files anew for each row,
// because a load may rewrite or remove them. Link calls are observed through a hook set before the
// load.
const std::string handmade =
    "; my old comment\n"
    "[mailbox]\n"
    "   BoxAddress =   db0xyz.#bay.deu.eu   ; my box\n"
    ",,boxheader   Test Box  \r\n"
    "SYSOPCALL dl1abc\n"
    "paclen 30\n"
    "minpaclen 100\n"
    "maxpaclen 80\n"
    "summertime 2\n"
    "timeslot 5\n"
    "frobnicate 7\n"
    "tracel  1\n"
    "def Hello>\n"
    "defidir xb\n"
    "\n"
    "INFOLIFE=0\n"
    "mycall db0xyz-3\n"
    "tellmode 9\n"
    "\tfwdssid\t9\n"
    "callformat 7\n"
    "stimeoffset -1\n";

const std::vector<std::string> handmade_traces = {
    "#S mbinitbef: paclen only between 40-255 or 0",
    "#S mbinitbef: maxpaclen <= minpaclen, now 256",
    "#S mbinitbef: summertime only 0 or 1, set to 1",
    "#L ini: line 10: frobnicate 7",
};

// Compared byte for byte, including the blank after "defps" with its empty value. Comments,
// headings and the unknown key of the input are gone, and settings it didn't mention appear with
// their defaults. The mycall line holds only the call that was given; the second link call derived
// at load is not written.
const std::string canonical =
    "; --- mailbox ---\n"
    "boxaddress DB0XYZ.#BAY.DEU.EU\n"
    "boxheader Test Box\n"
    "sysopcall DL1ABC\n"
    "savebroken 0\n"
    "infopath info\n"
    "userpath user\n"
    "remerase 1\n"
    "maxbids 8388608\n"
    "; --- packet interface ---\n"
    "mycall DB0XYZ-3\n"
    "fwdssid 9\n"
    "; --- timers ---\n"
    "infolife 999\n"
    "userlife 999\n"
    "oldestfwd 30\n"
    "oldestbeacon 1\n"
    "fwdtimeout 60\n"
    "usrtimeout 0\n"
    "holdtime 0\n"
    "; --- logging ---\n"
    "tracelevel 1\n"
    "fwdtrace 0\n"
    "tcpiptrace 0\n"
    "eraselog 0\n"
    "; --- system ---\n"
    "disable 1\n"
    "sfonly 0\n"
    "usvsense 0\n"
    "watchdog 6\n"
    "timeslot 2\n"
    "dosinput 1\n"
    "summertime 1\n"
    "sysopbell 0\n"
    "crtsave 0\n"
    "pcisutc 0\n"
    "stimeoffset -1\n"
    "scrolldelay 1\n"
    "; --- user constraints ---\n"
    "paclen 0\n"
    "minpaclen 100\n"
    "maxpaclen 256\n"
    "mailbeacon 1\n"
    "altboardinfo 0\n"
    "timeoutwarning 1\n"
    "nounknownroute 0\n"
    "asklogin 0\n"
    "smoothheader 0\n"
    "userquota 0\n"
    "maxlogins 0\n"
    "userpw 1\n"
    "readlock 0\n"
    "createboard 1\n"
    "nopurge 0\n"
    "ltquery 0\n"
    "m_filter off\n"
    "; --- server ---\n"
    "tellmode 2\n"
    "oldumail 0\n"
    "defswaplf 2\n"
    "; --- user defaults ---\n"
    "defstatus 0\n"
    "deffbbcheckmode 0\n"
    "defprompt Hello>\n"
    "defcmd D\n"
    "defhelp 2\n"
    "deflines 0\n"
    "deflf 0\n"
    "defidir ABDEKLMWXYZ\n"
    "defudir ADKLMTWYZ\n"
    "defilist ABDJQTWXY\n"
    "defulist ABDJQTWXY\n"
    "defiread ABDEILMPRTUWYZ\n"
    "defuread ABDEILMPRTUWYZ\n"
    "defcheck ABDEJLMWXY\n"
    "defps \n"
    "defrea 0\n"
    "defhold 0\n"
    "defhttpsurface 1\n";

class Parload : public ParamHome {};

TEST_F(Parload, HandEditedFileIsRewrittenCanonically)
{
    put("init.vmr", handmade);
    parload();
    EXPECT_EQ(traces(), handmade_traces);
    EXPECT_EQ(slurp("init.vmr"), canonical);
    // The backup is the old file unchanged, with its comments and its one "\r\n" line end.
    EXPECT_EQ(slurp("init.bak"), handmade);
    // The new text is written under this name first; after a successful save it must be gone.
    EXPECT_FALSE(exists("init.$$$"));
}

TEST_F(Parload, CanonicalFileLoadsSilentlyAndUnchanged)
{
    put("init.vmr", canonical);
    parload();
    EXPECT_TRUE(traces().empty()) << traces()[0];
    EXPECT_EQ(slurp("init.vmr"), canonical);
    // The file is saved again even though nothing changed, so a backup with the same text appears.
    EXPECT_EQ(slurp("init.bak"), canonical);
}

// Loads twice without resetting par in between. If the second load built on the first, paclen
// would stay 100 and the option letters, which add up, would be A and C.
TEST_F(Parload, EveryLoadStartsFromTheDefaults)
{
    put("init.vmr", "boxaddress db0xyz.#bay\npaclen 100\ndefps c\n");
    parload();
    // Shows that the first load took effect; without it the 0 expected below would prove nothing.
    ASSERT_EQ(par.paclen, 100);
    put("init.vmr", "boxaddress db0xyz.#bay\ndefps a\n");
    parload();
    EXPECT_EQ(par.paclen, 0);
    EXPECT_EQ(par.opt[OPT_PS], letter_mask("A"));
}

TEST_F(Parload, FreshBoxGetsItsFile)
{
    parload();
    EXPECT_TRUE(traces().empty());
    const std::string text = slurp("init.vmr");
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with these lines.
    EXPECT_EQ(text.rfind("; --- mailbox ---\nboxaddress MYCALL.#BAY.DEU.EU\nboxheader Velomar\n", 0),
              0u);
    // There was no earlier file to keep.
    EXPECT_FALSE(exists("init.bak"));
}

TEST_F(Parload, TailOfAnOverlongLineIsNoLine)
{
    // 300 characters of comment whose tail looks like a parameter line.
    const std::string line = ";" + std::string(260, '-') + " paclen 100 " + std::string(27, '-');
    put("init.vmr", "boxaddress db0xyz.#bay\n" + line + "\nfrobnicate\n");
    parload();
    EXPECT_EQ(par.paclen, 0);
    // Number 2, counted from 0, shows that the 300 characters passed as a single line; a tail read
    // on its own would have shifted it.
    EXPECT_EQ(traces(), std::vector<std::string>{"#L ini: line 2: frobnicate"});
}

struct vmrini_case {
    const char* init;      // null: missing
    const char* vmrini;    // null: missing
    const char* boxcall;   // after the load
    // False also where there was no vmr.ini to begin with.
    bool vmrini_left;
};

// The size in bytes decides. In the first row 27 bytes beat 23, so vmr.ini is taken over and
// disappears; in the second 23 against 30 leaves both files in place. A missing init.vmr loses to
// any vmr.ini here.
const vmrini_case vmrini_cases[] = {
    {"boxaddress db0abc.#bay\n", "boxaddress db0xyz.#bay.deu\n", "DB0XYZ", false},
    {"boxaddress db0abc.#bay.deu.eu\n", "boxaddress db0xyz.#bay\n", "DB0ABC", true},
    {nullptr, "boxaddress db0xyz.#bay\n", "DB0XYZ", false},
    {"boxaddress db0abc.#bay\n", "boxaddress db0xyz.#bay\n", "DB0ABC", true},   // equal sizes
    {"boxaddress db0abc.#bay\n", nullptr, "DB0ABC", false},
};

TEST_F(Parload, LargerVmrIniReplacesInitVmr)
{
    for (const auto& c : vmrini_cases) {
        SCOPED_TRACE(c.vmrini ? c.vmrini : "no vmr.ini");
        // The load of the previous row has rewritten init.vmr and may have left vmr.ini behind;
        // either would falsify the size comparison.
        std::filesystem::remove("init.vmr");
        std::filesystem::remove("vmr.ini");
        if (c.init)
            put("init.vmr", c.init);
        if (c.vmrini)
            put("vmr.ini", c.vmrini);
        parload();
        EXPECT_STREQ(par.boxcall, c.boxcall);
        EXPECT_EQ(exists("vmr.ini"), c.vmrini_left);
    }
}

struct mycall_case {
    const char* file;
    std::vector<std::string> calls;
};

// The first two places are filled from the box call when empty, with -8 in the first and -7 in the
// second. A given DB0XYZ-3 therefore replaces only the first. Without a valid box call nothing is
// derived, and of five given calls the fifth is dropped.
const mycall_case mycall_cases[] = {
    {"boxaddress db0xyz.#bay\n", {"DB0XYZ-8", "DB0XYZ-7"}},
    {"boxaddress db0xyz.#bay\nmycall\n", {"DB0XYZ-8", "DB0XYZ-7"}},
    {"boxaddress db0xyz.#bay\nmycall DB0XYZ-3\n", {"DB0XYZ-3", "DB0XYZ-7"}},
    {"boxaddress db0xyz.#bay\nmycall db0xyz-1 db0xyz-2 db0xyz-4\n",
     {"DB0XYZ-1", "DB0XYZ-2", "DB0XYZ-4"}},
    {"boxaddress db0xyz.#bay\nmycall a-1 b-2 c-3 d-4 e-5\n", {"A-1", "B-2", "C-3", "D-4"}},
    {"boxheader unconfigured\n", {}},                        // box call MYCALL is no call
    {"mycall DB0XYZ-3\n", {"DB0XYZ-3"}},
};

std::vector<std::string> handed;

// Copies the calls into strings, each ending at its terminator within the 10 characters, so handed
// stays valid after the hook returns. A count of 0 leaves it empty.
void record_calls(const char (*calls)[10], int count)
{
    handed.assign(calls, calls + count);
}

TEST_F(Parload, LinkCallsAreDerivedAndHandedOn)
{
    cfghooks.set_mycalls = record_calls;
    for (const auto& c : mycall_cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove("init.vmr");
        put("init.vmr", c.file);
        // A value that no row expects, so a load that fails to call the hook is noticed even where
        // the expected list is empty.
        handed = {"stale"};
        parload();
        EXPECT_EQ(handed, c.calls);
        // The places behind the expected calls must be empty strings, not remains of an earlier
        // row.
        for (int i = int(c.calls.size()); i < MAXMYCALL; ++i)
            EXPECT_STREQ(par.mycall[i], "");
    }
}

int hadr_updates;

TEST_F(Parload, OwnAddressEntryIsUpdated)
{
    hadr_updates = 0;
    cfghooks.own_hadr = [] { ++hadr_updates; };
    put("init.vmr", "boxaddress db0xyz.#bay\n");
    parload();
    // At least one call is required; how many a load makes is left open.
    EXPECT_GE(hadr_updates, 1);
}

} // namespace
} // namespace vm::test
