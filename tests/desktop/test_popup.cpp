// Pop-up boxes and the line editor, driven by keys in the task's own ring.
#include "desk_fixture.h"

#include "desktop/popup.h"

#include <cstring>

namespace vm::test {
namespace {

using Popup = DeskTest;

// Every row queues its keys before the box opens, because yesnobox() waits until a key answers it.
// J, Y and O give 1, N gives 0, Enter returns the default passed in, and Esc gives 27 instead of
// the default.
TEST_F(Popup, YesNoBoxAnswers) {
    run([](char*) {
        const struct { std::initializer_list<std::uint16_t> keys; int def; int want; } table[] = {
            {{'J'}, 0, 1}, {{'j'}, 0, 1}, {{'Y'}, 0, 1}, {{'o'}, 0, 1},
            {{'N'}, 1, 0}, {{'n'}, 1, 0},
            {{K_ENTER}, 1, 1}, {{K_ENTER}, 0, 0},
            {{K_ESC}, 1, 27},
            {{'x', K_UP, '5', 'y'}, 0, 1},     // other keys are ignored
        };
        for (const auto& t : table) {
            keys(t.keys);
            EXPECT_EQ(yesnobox("Mailbox shutdown?", t.def), t.want);
            // Checked after every row, so a box that stays open is noticed at the row that left
            // it.
            EXPECT_EQ(scr.popups, 0);
        }
    });
}

TEST_F(Popup, YesNoBoxShowsTheQuestionAndRestoresTheScreen) {
    run([](char*) {
        win_t* w = textwin(0, 0, 79, 20, "Under");
        winputs(w, "\n\n\n\n\n\n\n\n\n\n\nunder the box");
        winrefresh(w, 1);
        const std::string before = row(12);
        // Static, so that the second task's lambda can use them without a capture.
        static std::string shown, top;
        // The box is read while it is open: a second task looks at it.
        newprocess(0, 0, [](char*) {
            // Leaves the first task time to open its box; the 'n' sent below then answers it.
            wdelay(200);
            shown = row(12);
            top = row(10);
            putkey(0, 'n');
        }, "peek");
        // The default 1 appears as the Y behind the prompt, so a result of 0 shows that the other
        // task's key was taken.
        EXPECT_EQ(yesnobox("Close window?", 1), 0);
        EXPECT_NE(shown.find("Close window?  (Y/N) Y"), std::string::npos) << shown;
        EXPECT_EQ(top.substr(20, 3), std::string("\xDA\xC4\xC4"));
        EXPECT_EQ(row(12), before);
    });
}

// A printable first key replaces the default, while a cursor key first keeps it for editing. The
// cursor starts at the end, so K_LEFT and 'y' turn DEFAULT into DEFAULyT. The result is the code
// of the key that ended the input, and Esc still leaves the typed text in the buffer.
TEST_F(Popup, EditorDefaultReplacedByTheFirstKey) {
    run([](char*) {
        const struct { const char* def; std::initializer_list<std::uint16_t> keys; const char* want; int result; } table[] = {
            {"DEFAULT", {'X', K_ENTER}, "X", 13},
            {"DEFAULT", {K_LEFT, 'y', K_ENTER}, "DEFAULyT", 13},
            {"DEFAULT", {K_HOME, 'a', K_TAB}, "aDEFAULT", 9},
            {"DEFAULT", {K_END, K_BS, K_ENTER}, "DEFAUL", 13},
            {"DEFAULT", {K_HOME, K_DEL, K_ENTER}, "EFAULT", 13},
            {"DEFAULT", {0x0019, 'z', K_ENTER}, "z", 13},
            {"DEFAULT", {K_ENTER}, "DEFAULT", 13},
            {"", {'a', 'b', K_LEFT, K_LEFT, 'c', K_ENTER}, "cab", 13},
            {"keep", {'q', K_ESC}, "q", 27},
            {"", {'1', '2', '3', '4', '5', '6', K_ENTER}, "12346", 13},   // field of 5: the last one is replaced
            {"", {' ', ' ', K_ENTER}, "", 13},
        };
        for (const auto& t : table) {
            char buf[41];
            snprintf(buf, sizeof buf, "%s", t.def);
            keys(t.keys);
            // The field is 5 wide for an empty default and 8 otherwise, just enough for the seven
            // letters of DEFAULT and one inserted character.
            EXPECT_EQ(inputwin("Login", "Call:", buf, 5 + 3 * (t.def[0] != 0)), t.result) << t.def;
            EXPECT_STREQ(buf, t.want);
        }
    });
}

TEST_F(Popup, HistoryIsSharedAndRoundRobin) {
    run([](char*) {
        char buf[21];
        for (int i = 0; i < 12; ++i) {
            snprintf(buf, sizeof buf, "entry%d", i);
            keys({K_ENTER});
            inputwin("In", "x", buf, 20);
        }
        // Entry 1 is the newest. After entry0 to entry11, entry 10 is therefore entry2.
        EXPECT_STREQ(history_entry(1), "entry11");
        EXPECT_STREQ(history_entry(10), "entry2");
        // Emptied so that the text found afterwards can only come from the history keys.
        buf[0] = 0;
        keys({K_UP, K_UP, K_ENTER});
        inputwin("In", "x", buf, 20);
        EXPECT_STREQ(buf, "entry10");
        buf[0] = 0;
        keys({K_UP, K_DOWN, K_ENTER});    // back at the newest position: cleared
        inputwin("In", "x", buf, 20);
        EXPECT_STREQ(buf, "");
    });
}

TEST_F(Popup, WindowLineInputEchoesIntoTheRingButNotASecret) {
    run([](char*) {
        win_t* w = curwin();
        w->left = 0, w->top = 0, w->right = 60, w->bottom = 10;
        ASSERT_EQ(preparewin(winrefresh, "Con", 1000), 0);
        winputs(w, "Call: ");
        keys({'d', 'l', '1', 'a', K_ENTER});
        char buf[20];
        // Four characters and the stored line feed make 5.
        EXPECT_EQ(window_channel.readline(buf, sizeof buf, 1, 1), 5);
        EXPECT_STREQ(buf, "dl1a\n");
        EXPECT_EQ(inner(w, 0), "Call: dl1a");
        EXPECT_STREQ(history_entry(1), "dl1a");
        winputs(w, "Password: ");
        keys({'s', 'e', 'c', K_ENTER});
        // With both flags 0 the line feed is not stored, the typed text is not shown and the
        // history keeps its previous newest entry.
        EXPECT_EQ(window_channel.readline(buf, sizeof buf, 0, 0), 3);
        EXPECT_STREQ(buf, "sec");
        winrefresh(w, 1);
        EXPECT_EQ(inner(w, 1), "Password:");
        EXPECT_STREQ(history_entry(1), "dl1a");
    }, TF_WINDOW | TF_FOCUS);
}

TEST_F(Popup, MessageBoxWaitsForAKeyOrItsTime) {
    run([](char*) {
        static const char* const lines[] = {"first line", "second", nullptr};
        const std::uint16_t t0 = ticks();
        message("Info", lines, 1);           // 8 pauses of 127 ms
        // 8 * 127 ms is 1016 ms, a little over 18 ticks of about 55 ms. The 16-bit cast keeps the
        // difference right when the counter wraps: from 65530 to 12 is 18.
        EXPECT_GE(std::uint16_t(ticks() - t0), 18);
        EXPECT_EQ(scr.popups, 0);
        keys({'k'});
        const std::uint16_t t1 = ticks();
        message("Info", lines, 6);
        EXPECT_LE(std::uint16_t(ticks() - t1), 3) << "a key ends it at once";
        EXPECT_EQ(curtcb()->keywr, curtcb()->keyrd) << "the key is consumed";
    });
}

} // namespace
} // namespace vm::test
