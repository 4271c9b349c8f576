// REPLY and COMMENT: the reply subject rule, the reply stored in the
// sender's mailbox (or the board), the reply flag of the replied message,
// and the session as it was before the reply.
#include "store/test_read_fixture.h"

namespace vm::test {
namespace {

// One subject of a message and the exact subject its reply must carry. The strings are compared
// whole, so blanks count too.
struct subject_case {
    const char* subject;
    const char* reply;
};

class ReplySubject : public ::testing::TestWithParam<subject_case> {};

// The size passed is that of the whole buffer, so the 80 characters of a subject and the closing
// null both have to fit in it.
TEST_P(ReplySubject, Rule) {
    char out[81];
    reply_subject(GetParam().subject, out, sizeof out);
    EXPECT_STREQ(out, GetParam().reply);
}

// "Re:" is matched in any case, and what follows the colon is kept: "re:x" gives "Re^2:x" without
// a new blank. A counter such as 9 or 999 goes up by one. A counter that is 0, empty or 1000 is
// not taken as one, so the whole subject gets a plain "Re: " in front.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplySubject,
    ::testing::Values(subject_case{"Hello", "Re: Hello"},
                      subject_case{"Re: Hello", "Re^2: Hello"},
                      subject_case{"RE: x", "Re^2: x"},
                      subject_case{"re:x", "Re^2:x"},
                      subject_case{"Re^2: x", "Re^3: x"},
                      subject_case{"Re^9: x", "Re^10: x"},
                      subject_case{"Re^999: x", "Re^1000: x"},
                      subject_case{"Re^1000: x", "Re: Re^1000: x"},
                      subject_case{"Re^0: x", "Re: Re^0: x"},
                      subject_case{"Re^: x", "Re: Re^: x"},
                      subject_case{"Report", "Re: Report"},
                      subject_case{"", "Re: "}));

// Of the 200 characters only 76 fit: 80 for the text less the 4 of "Re: ".
TEST(ReplySubjectCut, ALongSubjectStaysInItsBuffer) {
    const std::string longsubject(200, 'x');
    char out[81];
    reply_subject(longsubject.c_str(), out, sizeof out);
    EXPECT_EQ(std::strlen(out), 80u);
    EXPECT_EQ(std::string(out).rfind("Re: xxx", 0), 0u);
}

class Reply : public ReadTest {};

// Both texts are fed before the session starts: the first is used up by store(), the second by the
// reply. The reply has no arguments, so the read before it decides which message is answered.
TEST_F(Reply, APersonalReplyGoesToTheSenderAndSetsTheReplyFlag) {
    static std::string original;
    static session_t after;
    script_feed(RADIO, "Text for Bob\r/EX\rThanks\r/EX\r");
    in_session([] {
        original = store('P', "DL2XYZ Hello? Bob");
        become("DL2XYZ");
        read_cmd("DL2XYZ 1");
        change_cmd("", 5);
        // Copied inside the session task, because the checks run after it has ended.
        after = *cursession();
    });
    const auto replies = mailfiles("user/dl1abc");
    ASSERT_EQ(replies.size(), 1u) << radio();
    const auto lines = mail_lines("user/dl1abc/" + replies[0]);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("DL1ABC < DL2XYZ ", 0), 0u) << lines[0];
    // The question mark of "Hello? Bob" was stored as a blank, which is why the reply has two
    // blanks here.
    EXPECT_EQ(lines[3], "Re: Hello  Bob");
    EXPECT_NE(radio().find("Subject: Re: Hello  Bob"), std::string::npos) << radio();
    // the replied message: rep flag in the header and the index
    EXPECT_NE(mail_lines("user/dl2xyz/" + original)[0].find("|P!!1!!"), std::string::npos);
    // The type is at byte 61 and the flags follow it, so byte 64 is the third flag, the same one
    // as the 1 in "!!1!!" of the header.
    EXPECT_EQ(record("user/dl2xyz/list.vmr", 1)[IDX_TYPE + 3], '1');
    // the session is back at the message read
    EXPECT_EQ(after.nextnum, 1);
    EXPECT_STREQ(after.usercall, "DL2XYZ");
    EXPECT_EQ(after.rxmsgs, 2);      // the message sent first, and the reply once
}

// Here the command names board and number itself, so no read comes first.
TEST_F(Reply, ACommentGoesToTheBoardAndLeavesTheBulletinsFlags) {
    static std::string original;
    script_feed(RADIO, "Bulletin text\r/EX\rMy comment\r/EX\r");
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        original = store('B', "ALL @ WW $BUL0001 Re^4: Antennas");
        become("DL3ABC");
        change_cmd("ALL 1", 6);
    });
    const auto names = mailfiles("info/all");
    ASSERT_EQ(names.size(), 2u) << radio();
    // Relies on mailfiles() listing the bulletin before the later comment.
    const auto lines = mail_lines("info/all/" + names[1]);
    EXPECT_EQ(lines[0].rfind("ALL < DL3ABC @WW ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" #030 030 "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[3], "Re^5: Antennas");
    EXPECT_NE(mail_lines("info/all/" + original)[0].find("|B!!!!!"), std::string::npos);
}

} // namespace
} // namespace vm::test
