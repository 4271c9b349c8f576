// The desktop task with its standing windows and the desktop commands, keys
// coming through the keyboard poll as from the terminal.
#include "desk_fixture.h"

#include "desktop/geometry.h"
#include "desktop/popup.h"

#include <cstring>
#include <functional>

namespace vm::test {
namespace {

// Runs the desktop as task 0; `script` runs in a task of its own once the
// standing windows are up, in place of the "About" box.
class Desktop : public DeskTest {
protected:
    // Holds the script outside the object, because the start hook and the task function below
    // capture nothing and could not carry it themselves.
    static std::function<void()>& script() {
        static std::function<void()> s;
        return s;
    }
    // Stores the script, hooks its start into the standing windows and then runs the desktop as
    // main task. The call returns once the box has ended, so a script has to end it, by
    // request_shutdown() or by a key. Checks placed after this call see the final state.
    void run_desktop(std::function<void()> s) {
        script() = std::move(s);
        standing.start = [] {
            newprocess(0, 0, [](char*) {
                // Lets the desktop finish its windows and settle the focus before the script looks
                // at them.
                wdelay(300);
                script()();
            }, "script");
        };
        maintask_with(desktop_main, "Desktop", TF_WINDOW);
    }
    // Pushes keys as the terminal would and lets the box work on them.
    static void press(std::initializer_list<std::uint16_t> ks, unsigned ms = 400) {
        for (std::uint16_t k : ks) {
            kbd_push(k);
            // The wait hands control to the other tasks, so the poll has dealt with one key before
            // the next arrives and a prompt is open before its answer comes.
            wdelay(ms);
        }
    }
    // Joins the rows with line feeds and without their trailing blanks; a text that runs over two
    // rows won't be found as one piece.
    static std::string screen_text() {
        std::string all;
        for (int y = 0; y < scr.lines; ++y) all += row(y) + "\n";
        return all;
    }
};

TEST_F(Desktop, StandingWindowsComeUpInTheirPlaces) {
    run_desktop([] {
        ASSERT_TRUE(wintab[0] && wintab[1] && wintab[2] && wintab[3]);
        EXPECT_STREQ(wintab[0]->name, "Desktop");
        EXPECT_STREQ(wintab[1]->name, "Monitor");
        EXPECT_STREQ(wintab[2]->name, "Console");
        EXPECT_STREQ(wintab[3]->name, "Sysop");
        EXPECT_EQ(wintab[1]->left, 0);
        EXPECT_EQ(wintab[1]->right, 29);
        // 25 / 3 is 8 in integers. Monitor ends on row 8 and Sysop begins there, so their frames
        // share this row.
        EXPECT_EQ(wintab[1]->bottom, 25 / 3);
        EXPECT_EQ(wintab[2]->left, 30);
        EXPECT_EQ(wintab[2]->right, 79);
        EXPECT_EQ(wintab[3]->top, 25 / 3);
        EXPECT_EQ(wintab[3]->bottom, 24);
        EXPECT_EQ(wintab[3]->ringsize, 60 * 25);
        EXPECT_EQ(focusnum(), 3) << "the Sysop window asks for the focus";
        trace(1, "desktest", "hello trace");
        // The trace reaches the screen through another task, which needs time to run first.
        wdelay(600);
        EXPECT_NE(screen_text().find("L desktest: hello trace"), std::string::npos) << screen_text();
        request_shutdown("test");
    });
}

TEST_F(Desktop, FunctionKeysMoveTheFocus) {
    run_desktop([] {
        press({key_f(1, KM_NONE)});
        EXPECT_EQ(focusnum(), 1);
        // The upper byte of a screen cell is its colour. Cell (0,0) is the corner of the Monitor
        // frame, so it shows whether window 1 has the focus.
        EXPECT_EQ(scr_get(0, 0) >> 8, attr(C_FOCUSFRAME));
        press({key_f(2, KM_NONE)});
        EXPECT_EQ(focusnum(), 2);
        EXPECT_EQ(scr_get(0, 0) >> 8, attr(C_FRAME));
        // Alt-N goes to the next window, here from 2 to 3.
        press({key_alt('n')});
        EXPECT_EQ(focusnum(), 3);
        press({key_f(6, KM_CTRL)});
        EXPECT_EQ(focusnum(), 1) << "no window 4: window 1";
        // There is no window 9, so the focus stays.
        press({key_f(9, KM_NONE)});
        EXPECT_EQ(focusnum(), 1);
        // Alt-0 asks for a window number, and the digit and Enter answer it; F3 first makes sure
        // that the focus really moves.
        press({key_f(3, KM_NONE), key_alt('0'), '2', K_ENTER});
        EXPECT_EQ(focusnum(), 2);
        press({key_alt('0'), '0', K_ENTER});
        EXPECT_EQ(focusnum(), 2) << "Alt-0 answered 0 leaves the focus";
        request_shutdown("test");
    });
}

TEST_F(Desktop, AltXAnsweredNoKeepsTheBoxEnterShutsItDown) {
    // Static, so the script can fill it without a capture and the check after the run can still
    // read it.
    static std::string question;
    run_desktop([] {
        press({key_alt('x')});
        question = screen_text();
        EXPECT_EQ(scr.popups, 1);
        press({'N'});
        EXPECT_EQ(scr.popups, 0);
        wdelay(1000);
        EXPECT_FALSE(box.shutdown_req);
        // Enter accepts the Y already standing in the field.
        press({key_alt('x'), K_ENTER});
        EXPECT_TRUE(box.shutdown_req);
    });
    EXPECT_NE(question.find("Mailbox shutdown?  (Y/N) Y"), std::string::npos) << question;
    EXPECT_TRUE(box.shutdown_req);
    EXPECT_STREQ(box.reason, "alt-x pressed");
    EXPECT_TRUE(box.stop) << "the shutdown ran to its end";
}

// Needs no request_shutdown(), because the key itself ends the run. The flag staying false shows
// that the end did not come through a shutdown request.
TEST_F(Desktop, AltKEndsTheBoxWithoutTheQuestion) {
    run_desktop([] { press({key_alt('k')}); });
    EXPECT_FALSE(box.shutdown_req);
    EXPECT_EQ(scr.popups, 0);
}

TEST_F(Desktop, AltF3ClosesTheFocusedWindowsTask) {
    run_desktop([] {
        ASSERT_EQ(focusnum(), 3);
        // Answered with n, the question leaves window and task alone; Enter further down accepts
        // the closing.
        press({key_f(3, KM_ALT), 'n'});
        EXPECT_NE(wintab[3], nullptr);
        press({key_f(3, KM_ALT), K_ENTER});
        EXPECT_EQ(wintab[3], nullptr);
        // Window and task share the number 3, and both must be gone.
        EXPECT_EQ(tcbof(3), nullptr);
        EXPECT_EQ(focusnum(), 2) << "the highest window left gets the focus";
        request_shutdown("test");
    });
}

TEST_F(Desktop, MaximiseAndMoveTheFocusedWindow) {
    run_desktop([] {
        press({key_f(1, KM_NONE), key_alt('z')});
        EXPECT_EQ(wintab[1]->width, 80);
        EXPECT_EQ(wintab[1]->height, 25);
        // Ctrl-F5 switches back to the width of 30 that the window had before Alt-Z.
        press({key_f(5, KM_CTRL)});
        EXPECT_EQ(wintab[1]->width, 30);
        // From columns 0 to 29, two steps right give 2 to 31 and one step down gives row 1.
        // Shift-Left then pulls in the right edge to 30, which leaves 30 - 2 + 1 = 29 columns.
        press({key_alt('r'), K_RIGHT, K_RIGHT, K_DOWN, K_SLEFT, K_ENTER}, 200);
        EXPECT_EQ(wintab[1]->left, 2);
        EXPECT_EQ(wintab[1]->top, 1);
        EXPECT_EQ(wintab[1]->right, 30);
        EXPECT_EQ(wintab[1]->width, 29);
        request_shutdown("test");
    });
}

// Works on two blank window records that are not opened, so only the placing is tested. The second
// login lies one column right of and one row below the first, which starts on the top row of the
// Sysop window.
TEST_F(Desktop, ConsoleLoginsArePlacedStepByStep) {
    run_desktop([] {
        win_t a{}, b{};
        placewin(&a, G_LOGIN, conlogins());
        placewin(&b, G_LOGIN, conlogins() + 1);
        EXPECT_EQ(b.left, a.left + 1);
        EXPECT_EQ(b.top, a.top + 1);
        EXPECT_EQ(a.top, 25 / 3);
        request_shutdown("test");
    });
}

} // namespace
} // namespace vm::test
