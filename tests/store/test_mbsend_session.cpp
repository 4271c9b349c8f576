// SEND as a radio user has it: log in, SP to a call, SB to a board with title
// and text, the same SB again, QUIT; the files appear in the box's home.
#include "store/test_mailfile_fixture.h"

namespace vm::test {
namespace {

class SendSession : public StoreTest {};

void radio_user(char*) { userlogin("DL1ABC", "DB0XYZ", "DB0BOX-8"); }

void typing_user(char*)
{
    boxstart();
    makeboard("/", "ALL", 30, 1);
    const int tid = newprocess(TF_SESSION, RADIO, radio_user, "DL1ABC");
    int prompts = 0;
    for (const char* lines : {"SP DL2XYZ @ DB0BOX Hello Bob\rText for Bob\r/EX\r",
                              "SB ALL @ WW $SB0BID0001 Bulletin\rBulletin text\rnnnn\r",
                              "SB ALL @ WW $SB0BID0001 Again\r", "QUIT\r"}) {
        while (tcbof(tid) && count_of(script_output(RADIO), "-->") == prompts) wdelay(100);
        ++prompts;
        script_feed(RADIO, lines);
    }
    while (tcbof(tid)) wdelay(100);
}

TEST_F(SendSession, ARadioUserSendsPersonalMailAndABulletin) {
    run(typing_user);
    const std::string out = radio();
    EXPECT_NE(out.find("1 lines to DL2XYZ @ DB0BOX (1) stored."), std::string::npos) << out;
    EXPECT_NE(out.find("1 lines to ALL @ WW (1) stored."), std::string::npos) << out;
    EXPECT_NE(out.find("No, BID already received"), std::string::npos) << out;

    const auto personal = mailfiles("user/dl2xyz");
    ASSERT_EQ(personal.size(), 1u);
    const auto p = crlf_lines(file("user/dl2xyz/" + personal[0]));
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p[0].rfind("DL2XYZ < DL1ABC @DB0BOX ", 0), 0u) << p[0];
    EXPECT_EQ(p[3], "Hello Bob");
    EXPECT_EQ(p[9], "Text for Bob");

    const auto bulletins = mailfiles("info/all");
    ASSERT_EQ(bulletins.size(), 1u);
    const auto b = crlf_lines(file("info/all/" + bulletins[0]));
    ASSERT_EQ(b.size(), 10u);
    EXPECT_EQ(b[0].rfind("ALL < DL1ABC @WW ", 0), 0u) << b[0];
    EXPECT_NE(b[0].find(" $SB0BID0001   #000 030 %"), std::string::npos) << b[0];
    EXPECT_EQ(b[3], "Bulletin");
    EXPECT_EQ(b[9], "Bulletin text");
    EXPECT_EQ(file("info/all/list.vmr").size(), std::size_t(INDEXRECORD));
    EXPECT_EQ(file("user/dl2xyz/list.vmr").size(), std::size_t(INDEXRECORD));

    // the personal message counts for both calls; the logout keeps the count
    user_t u{};
    ASSERT_EQ(stored("DL1ABC", u), 1);
    EXPECT_EQ(u.mailsent, 1u);
    ASSERT_EQ(stored("DL2XYZ", u), 1);
    EXPECT_EQ(u.mailrcvd, 1u);
}

} // namespace
} // namespace vm::test
