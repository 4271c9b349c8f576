// USERS over the whole file and the call list of DIR USERS.
#include "userdb_fixture.h"

#include "commands/output.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"

#include <sstream>
#include <vector>

namespace vm {
namespace {

using namespace test;

// Tests compare this text literally and demand it at offset 0, so any change to a column title or
// width in the listing must be made here as well.
constexpr const char* HEADER = "Call   Mybbs   Name         QTH          ZIP    Logs Last via     PTHRSUNAFS\n";

// Tests run in two tasks: the first fills the user file, the second starts capturing, sets the
// session options, calls the command and fetches the text. Checks on that text run after the task
// has ended.
class UserSearchTest : public UserDbTest {
protected:
    void SetUp() override {
        UserDbTest::SetUp();
        write_messages();
        msg_dealloc(1);
    }
};

struct stored { const char* call; const char* name; const char* qth; const char* mybbs; int ok;
                unsigned logins; const char* password; int status; };
// The rows differ so that filters can split them. Both Anna and Carl have a home BBS, but only
// hers has ok set, which is why option M must return DB1AAA alone. Strings are copied with strcpy
// and must fit the user_t arrays.
const stored people[] = {
    {"DB1AAA", "Anna", "Berlin", "DB0ABC.#BAY.DEU.EU", 1, 3, "pw", 0},
    {"DB1BBB", "Bert", "Bremen", "", 0, 0, "", 0},
    {"DL2CCC", "Carl", "Munich", "DB0XYZ.#BAY.DEU.EU", 0, 1, "\x01", 4},
};

void store_people() {
    ASSERT_EQ(userinit(), 1);
    for (const stored& p : people) {
        user_t u{};
        ASSERT_EQ(loaduser(p.call, &u, 1), 1);
        std::strcpy(u.name, p.name);
        std::strcpy(u.qth, p.qth);
        std::strcpy(u.mybbs, p.mybbs);
        u.mybbsok = std::uint8_t(p.ok);
        u.logins = p.logins;
        // Two hours back matches durstr(7200, 1) in the column test; a user without logins keeps
        // 0.
        u.lastlogin = p.logins ? systime() - 7200 : 0;
        std::strcpy(u.password, p.password);
        u.status = std::uint16_t(p.status);
        std::strcpy(u.lastvia, "PORT1");
        saveuser(&u);
    }
}

// Works for six-character calls only: column 7 must be blank. The summary "3 read, 3 found" drops
// out because its seventh character is a comma, and in "1000 read, ..." it is an 'e'.
std::vector<std::string> calls_listed(const std::string& out) {
    std::vector<std::string> calls;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 6 && line[6] == ' ' && line.rfind("Call", 0) != 0) calls.push_back(line.substr(0, 6));
    return calls;
}

struct search_case { const char* args; const char* options; std::vector<std::string> calls; };
// Expected calls stand in record order, and the comparison depends on it. All three users have
// PORT1 as last via, so in the final row V=port matches everyone and L alone removes DB1BBB.
const search_case search_cases[] = {
    {"", "", {"DB1AAA", "DB1BBB", "DL2CCC"}},
    {"DB1", "", {"DB1AAA", "DB1BBB"}},
    {"", "L", {"DB1AAA", "DL2CCC"}},
    {"", "O", {"DB1BBB"}},
    {"", "U", {"DB1BBB"}},
    {"", "N", {"DB1AAA", "DL2CCC"}},
    {"", "M", {"DB1AAA"}},
    {"", "P", {"DB1AAA", "DL2CCC"}},
    {"", "S", {"DL2CCC"}},
    {"", "F", {"DB1AAA"}},
    {"N=bert", "", {"DB1BBB"}},
    {"Q=MUN", "", {"DL2CCC"}},
    {"@=XYZ", "", {"DL2CCC"}},
    {"C=CC DB1", "", {"DL2CCC"}},        // C= given: the free word is no pattern
    {"V=port", "L", {"DB1AAA", "DL2CCC"}},
};

TEST_F(UserSearchTest, FiltersSelectTheRecords) {
    in_task([] { store_people(); });
    for (const search_case& c : search_cases) {
        SCOPED_TRACE(std::string(c.args) + " -" + c.options);
        std::string out;
        in_task([&] {
            capture_output();
            cursession()->options = letters_mask(c.options);
            // usersearch gets a writable buffer, so the literal is copied; a row's args may hold
            // 79 characters at most.
            char args[80];
            std::strcpy(args, c.args);
            usersearch(args);
            out = captured();
        });
        EXPECT_EQ(out.rfind(HEADER, 0), 0u) << out;
        EXPECT_EQ(calls_listed(out), c.calls) << out;
        // F ends the search at the first hit, and DB1AAA is the first record, hence 1 read.
        // Otherwise rejected records count as read too, giving 3.
        const int read = std::strchr(c.options, 'F') ? 1 : 3;
        const std::string tail = std::to_string(read) + " read, " + std::to_string(c.calls.size()) + " found\n";
        EXPECT_NE(out.find(tail), std::string::npos) << out;
    }
}

TEST_F(UserSearchTest, LineShowsTheUserInColumns) {
    in_task([] { store_people(); });
    std::string out;
    in_task([&] {
        capture_output();
        char args[] = "DB1AAA";
        cursession()->options = 0;
        usersearch(args);
        out = captured();
    });
    // call, confirmed home BBS to its first '.', name, QTH, ZIP, logins, age,
    // via, then P T H R S U N A F and the language code.
    char line[120];
    // The nine digits follow the header letters PTHRSUNAF: P is 1, H is 2 and the rest are 0.
    std::snprintf(line, sizeof line, "DB1AAA @DB0ABC Anna         Berlin                 3 %4s PORT1   102000000%s\n",
                  durstr(7200, 1), speechofcall("DB1AAA"));
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

TEST_F(UserSearchTest, CountOnlyPrintsNoLines) {
    in_task([] { store_people(); });
    std::string out;
    in_task([&] {
        capture_output();
        cursession()->options = letters_mask("C");
        char args[] = "";
        usersearch(args);
        out = captured();
    });
    EXPECT_EQ(out, "3 read, 3 found\n");
}

TEST_F(UserSearchTest, ListCallsWithAndWithoutLogin) {
    in_task([] {
        store_people();
        countmailrcvd("DK5ML");        // known only from mail: no login
    });
    std::string all, logged;
    in_task([&] {
        capture_output();
        listcalls("", 0);
        all = captured();
        // captured() removed the script, so capturing has to be set up again for the second list.
        capture_output();
        listcalls("", 1);
        logged = captured();
    });
    // DK5ML comes last because it was added last; sorting would put it before DL2CCC. It is padded
    // to six characters and a separator follows, hence two blanks before the newline.
    EXPECT_EQ(all, "all users:\nDB1AAA DB1BBB DL2CCC DK5ML  \n");
    EXPECT_EQ(logged, "logged in:\nDB1AAA DL2CCC \n");
}

TEST_F(UserSearchTest, ThousandUsersAreListed) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        char call[8];
        for (int i = 0; i < 1000; ++i) {
            // The digit and the first two letters make each call unique: i % 10, i / 10 % 26 and i
            // / 260 together determine i. For example, 10 gives DB0BAD and 999 gives DB9VDF.
            std::snprintf(call, sizeof call, "DB%d%c%c%c", i % 10, 'A' + i / 10 % 26,
                          'A' + i / 260 % 26, 'A' + i % 7);
            user_t u{};
            // No saveuser follows: loading with 1 as the last argument must itself leave a record,
            // or the search would not read 1000.
            ASSERT_EQ(loaduser(call, &u, 1), 1);
        }
    });
    std::string out, some;
    in_task([&] {
        capture_output();
        cursession()->options = 0;
        char args[] = "";
        usersearch(args);
        out = captured();
        capture_output();
        char first[] = "DB0";
        usersearch(first);
        some = captured();
    });
    EXPECT_EQ(calls_listed(out).size(), 1000u);
    EXPECT_NE(out.find("1000 read, 1000 found\n"), std::string::npos);
    // The digit is 0 for every tenth i, so 100 calls match DB0, while all 1000 records are still
    // read.
    EXPECT_EQ(calls_listed(some).size(), 100u);
    EXPECT_NE(some.find("1000 read, 100 found\n"), std::string::npos);
}

} // namespace
} // namespace vm
