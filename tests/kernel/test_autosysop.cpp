// Automatic sysop recognition and the network-uplink test.
#include "kernel/autosysop.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/trace.h"
#include "kernel/uplink.h"
#include "kernel_fixture.h"

#include <cstring>
#include <fstream>
#include <string>

namespace vm {
namespace {

// The session of the test task; set before run().
struct link_setup {
    const char* uplink;
    const char* downlink;
    const char* peerhost;
};
link_setup setup;
// Written by the task and read after run() has returned.
int result_sysop, result_link;

// Fills in the link first, then asks both functions from inside the task, where cursession() is
// its own session. The strings in setup must fit the session's fields, as strcpy copies them
// whole.
void sysop_task(char*) {
    session_t* s = cursession();
    std::strcpy(s->usercall, "DL1ABC");
    std::strcpy(s->uplink, setup.uplink);
    std::strcpy(s->peerhost, setup.peerhost);
    std::strncpy(curtcb()->downlink, setup.downlink, sizeof curtcb()->downlink);
    result_link = uplink_is_link();
    result_sysop = autosysop();
}

class AutoSysop : public test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // par is global, so the whole of it is saved here and put back in TearDown for the tests
        // that follow.
        saved_ = par;
        std::strcpy(par.boxcall, "DB0ABC");
    }
    void TearDown() override {
        par = saved_;
        KernelTest::TearDown();
    }
    static int check(const link_setup& s) {
        setup = s;
        // A task that never got as far as autosysop() shows up as -1 and not as a plain 0.
        result_sysop = -1;
        run(sysop_task, TF_SESSION);
        return result_sysop;
    }
    params_t saved_;
};

struct sysop_case { link_setup link; int sysop; };
// The call is DL1ABC throughout, so only the link decides. The PORT2 line has it in lower case and
// must still match.
const sysop_case sysop_cases[] = {
    {{"DB0ABC", "", ""}, 1},         // the box's own port, no digipeater: line 1
    {{"DB0ABC", "DB0XYZ", ""}, 0},   // line 1 wants no digipeater
    {{"PORT2", "DB0XYZ", ""}, 1},    // line 2
    {{"PORT2", "DB0QQQ", ""}, 0},
    {{"PORT3", "", ""}, 0},
    {{"TELNET", "", "10.0.0.1"}, 0}, // line 3 names TELNET, but a network port proves nothing
    {{"FTP", "", "10.0.0.1"}, 0},    // nor does any front end with a remote host
    {{"Import", "", ""}, 0},
};

TEST_F(AutoSysop, MatchesLinesOfAsysop) {
    // The TELNET, FTP and Import lines fit their cases, so a 0 there comes from the network test
    // and not from a missing line. The relative path lands in the temporary home.
    std::ofstream("asysop.vmr") << "DL1ABC none none\n"
                                   "dl1abc PORT2 DB0XYZ\n"
                                   "DL1ABC TELNET none\n"
                                   "DL1ABC FTP none\n"
                                   "DL1ABC Import none\n"
                                   "DL1ABC PORT3\n";   // incomplete line: never matches
    for (const auto& c : sysop_cases) {
        SCOPED_TRACE(std::string(c.link.uplink) + "/" + c.link.downlink);
        EXPECT_EQ(check(c.link), c.sysop);
    }
    // The table ends with refusals, so a recognised link is run once more to make its trace line
    // the last.
    check({"DB0ABC", "", ""});
    EXPECT_STREQ(lasttrace(), "#R autosysop: sysoplink for DL1ABC detected");
}

TEST_F(AutoSysop, NoFileNoSysop) {
    // The same link gives 1 when the file has a matching line.
    EXPECT_EQ(check({"DB0ABC", "", ""}), 0);
}

TEST_F(AutoSysop, NetworkUplinkTest) {
    const struct { const char* uplink; int link; } cases[] = {
        {"Import", 0}, {"TELNET", 0}, {"HTTP", 0}, {"POP3", 0}, {"SMTP", 0}, {"NNTP", 0},
        {"Console", 1}, {"PORT1", 1}, {"DB0ABC", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uplink);
        // The host stays empty, so the uplink name alone decides; the sysop result is ignored.
        check({c.uplink, "", ""});
        EXPECT_EQ(result_link, c.link);
    }
    EXPECT_EQ(uplink_is_link(), 1);                  // no session
}

} // namespace
} // namespace vm
