// The task list (PS) and the logged-in user list.
#include "kernel_fixture.h"

#include "commands/session.h"

#include <cstring>

namespace vm::test {
namespace {

using Listing = KernelTest;

// Starts a user task and a system task and compares what listprocess and useractivity write about
// them. Because a task entry takes just a char pointer, lister is steered through globals: a
// negative g_mode selects listprocess with g_options, any other value goes to useractivity, whose
// count lands in g_users. opt builds the option mask from letters.
constexpr std::uint32_t opt(const char* letters) {
    std::uint32_t m = 0;
    // Bit 0 stands for 'A', so "MU" sets bits 12 and 20. Letters must be capitals: 'a' would
    // already shift by 32.
    for (const char* p = letters; *p; ++p) m |= 1u << (*p - 'A');
    return m;
}

void user_task(char* call) {
    strcpy(cursession()->usercall, call);
    strcpy(cursession()->uplink, "TELNET");
    strcpy(cursession()->peerhost, "127.0.0.1");
    strcpy(cursession()->calledcall, "DB0XYZ-8");
    cursession()->job = J_READ;
    setinputline("read 12");
    // Keeps the task alive while lister looks; one that had returned would be missing from the
    // list.
    wdelay(1000);
}
void system_task(char*) { wdelay(1000); }

std::uint32_t g_options;
int g_users;
int g_mode;
void lister(char*) {
    newprocess(TF_SESSION, 0, user_task, "DL1ABC");
    newprocess(0, 0, system_task, "fwd.job");
    // Gives both new tasks time to fill in their data; the clear then drops earlier output, so the
    // comparisons see the list alone.
    wdelay(10);
    output().clear();
    if (g_mode < 0) listprocess(g_options);
    else g_users = useractivity(g_mode);
}

struct ps_case {
    const char* letters;
    const char* header;
    bool lists_system;
};

TEST_F(Listing, PsHeaderFollowsTheOptions) {
    const ps_case cases[] = {
        {"", "Task  CPUt Create Input Name      Command\n", false},
        {"T", "Task TP  CPUt Create Input Name      Command\n", false},
        {"AB", "Task Event  Kdeb  CPUt Create Input Name      Command\n", true},
        {"MU", "Task  CPUt Create Input Name    Mycall   Uplink     Command\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        g_mode = -1;
        g_options = opt(c.letters);
        run(lister);
        const std::string& out = output();
        // The + 1 keeps the line end in the comparison. Without any line end npos + 1 wraps to 0,
        // and the empty string fails.
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.header);
        EXPECT_NE(out.find("DL1ABC"), std::string::npos);
        EXPECT_EQ(out.find("(system)") != std::string::npos, c.lists_system);
        EXPECT_NE(out.find("*read 12\n"), std::string::npos);   // job READ is busy
    }
}

TEST_F(Listing, PsUplinkColumnShowsNetworkSessionsAsTcpIp) {
    g_mode = -1;
    g_options = opt("U");
    run(lister);
    EXPECT_NE(output().find("TCP/IP    "), std::string::npos);
}

TEST_F(Listing, UseractivityModes) {
    g_mode = 2;
    run(lister);
    EXPECT_EQ(g_users, 1);
    EXPECT_EQ(output(), "Read     DL1ABC > DB0XYZ-8   via TELNET [127.0.0.1]\n");
    g_mode = 3;
    run(lister);
    EXPECT_EQ(output(), "\n14:DL1ABC");
    g_mode = 0;
    run(lister);
    EXPECT_EQ(output(), "");
}

} // namespace
} // namespace vm::test
