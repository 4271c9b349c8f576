// Text windows on the headless screen copy: the ring, scrolling, tab stops,
// covered windows, the screen saver and the limit of the window table.
#include "desk_fixture.h"

#include "desktop/popup.h"

namespace vm::test {
namespace {

using TextWindow = DeskTest;

TEST_F(TextWindow, ThirtyLinesIntoTenShowTheLastTen) {
    run([](char*) {
        win_t* w = textwin(0, 0, 40, 11, "Ten");   // 10 inner lines
        ASSERT_NE(w, nullptr);
        for (int i = 1; i <= 30; ++i) {
            char line[24];
            snprintf(line, sizeof line, i < 30 ? "line %02d\n" : "line %02d", i);
            winputs(w, line);
        }
        EXPECT_GT(w->dirty, 0);
        winrefresh(w, 1);
        for (int r = 0; r < 10; ++r) {
            char want[24];
            snprintf(want, sizeof want, "line %02d", 21 + r);
            EXPECT_EQ(inner(w, r), want) << r;
        }
        // A line feed at the end scrolls once more; the cursor line is empty.
        winputc(w, '\n');
        winrefresh(w, 0);
        EXPECT_EQ(inner(w, 0), "line 22");
        EXPECT_EQ(inner(w, 8), "line 30");
        EXPECT_EQ(inner(w, 9), "");
        EXPECT_EQ(w->line, 10);
    });
}

TEST_F(TextWindow, WrappedRingShowsItsNewestLines) {
    run([](char*) {
        win_t* w = textwin(0, 0, 30, 5, "Small", 40);   // 4 inner lines, 40-byte ring
        for (int i = 0; i < 20; ++i) winputs(w, "abcdefg\n");
        winputs(w, "last");
        EXPECT_GT(w->wraps, 0);
        winrefresh(w, 1);
        EXPECT_EQ(inner(w, 0), "abcdefg");
        EXPECT_EQ(inner(w, 3), "last");
    });
}

TEST_F(TextWindow, TabStopsAndControlCharacters) {
    run([](char*) {
        win_t* w = textwin(0, 0, 40, 6, "Tabs");
        winputs(w, "abc\tX\n\tY\n12345678\tZ\nA\x01" "B");
        winrefresh(w, 1);
        EXPECT_EQ(inner(w, 0), "abc     X");   // tab at 3: blanks to 7, X at 8
        EXPECT_EQ(inner(w, 1), "        Y");   // tab at 0 moves to 8
        EXPECT_EQ(inner(w, 2), "12345678        Z");
        // The control character keeps its byte in the copy, in the control colour.
        const std::uint16_t cell = scr_get(w->left + 2, w->top + 4);
        EXPECT_EQ(cell & 0xFF, 0x01);
        EXPECT_EQ(cell >> 8, attr(C_CTRL));
        EXPECT_EQ(scr_get(w->left + 1, w->top + 4) >> 8, attr(C_TEXT));
        // Characters beyond the right frame are dropped, the frame stays.
        winputs(w, ("\n" + std::string(60, 'q')).c_str());
        winrefresh(w, 1);
        EXPECT_EQ(inner(w, 4), std::string(39, 'q'));
        EXPECT_EQ(scr_get(w->right, w->top + 5) & 0xFF, 179);
    });
}

TEST_F(TextWindow, CoveredLinesAreRedrawnFromTheRing) {
    run([](char*) {
        win_t* a = textwin(0, 0, 39, 10, "Back");
        win_t* b = textwin(10, 2, 60, 8, "Front");
        ASSERT_TRUE(a && b);
        for (int i = 0; i < 5; ++i) winputs(a, "hidden text line\n");
        winrefresh(a, 1);
        winrefresh(b, 1);
        // Only the part left of the front window shows.
        EXPECT_EQ(inner(a, 0), "hidden text line");   // above the front window
        EXPECT_EQ(row(a->top + 3).substr(1, 9), "hidden te");
        EXPECT_NE(row(a->top + 3).substr(1, 16), "hidden text line");
        tofront(a->number);
        winrefresh(a, 1);
        for (int r = 0; r < 5; ++r) EXPECT_EQ(inner(a, r), "hidden text line") << r;
        EXPECT_GT(a->stack, b->stack);
    });
}

TEST_F(TextWindow, FrameTitleAndNumber) {
    run([](char*) {
        for (int i = 0; i < 12; ++i) textwin(70, 20, 79, 24, "x", 0);   // numbers 0..11
        win_t* w = textwin(0, 0, 19, 4, "Title");
        ASSERT_EQ(w->number, 12);
        winrefresh(w, 1);
        const std::string hz(1, '\xC4');
        EXPECT_EQ(row(0), "\xDA" + hz + hz + hz + hz + hz + " Title " + hz + hz + hz + "12" + hz + "\xBF");
        EXPECT_EQ(scr_get(0, 0) >> 8, attr(C_FRAME));
    });
}

TEST_F(TextWindow, BlankedScreenTakesNoOutputUntilAKey) {
    par.crtsave = 1;
    run([](char*) {
        win_t* w = curwin();
        w->left = 0, w->top = 0, w->right = 40, w->bottom = 5;
        ASSERT_EQ(preparewin(winrefresh, "Sysop", 1000), 0);
        wdelay(200);
        saver_blank();
        ASSERT_TRUE(scr.blank);
        winputs(w, "while blank");
        wdelay(300);                       // the scheduler's refresh runs
        EXPECT_EQ(row(1), "");
        EXPECT_EQ(scr_get(0, 0), 0);       // cleared to zero bytes
        kbd_push('x');                     // any key wakes the screen
        wdelay(500);
        EXPECT_FALSE(scr.blank);
        EXPECT_EQ(inner(w, 0), "while blank");
        EXPECT_EQ(scr_get(0, 0) & 0xFF, 218);   // the frame is back too
        EXPECT_EQ(t_getkey(), 'x');        // and the key reached the focused task
    }, TF_WINDOW | TF_FOCUS);
}

TEST_F(TextWindow, ScreenSaverBlanksAfterCrtsaveMinutes) {
    par.crtsave = 1;
    run([](char*) {
        saver_check();                     // arms it
        EXPECT_FALSE(scr.blank);
        wdelay(30000);
        saver_check();
        EXPECT_FALSE(scr.blank);
        wdelay(31000);
        saver_check();
        EXPECT_TRUE(scr.blank);
    });
    par.crtsave = 0;
    scr.blank = false;
    saver_blank();
    EXPECT_FALSE(scr.blank) << "CRTSAVE 0 never blanks";
}

TEST_F(TextWindow, FiftyFirstWindowIsRefusedAndTheBoxRunsOn) {
    static bool went_on = false;
    went_on = false;
    run([](char*) {
        for (int i = 0; i < MAXWINDOWS; ++i) ASSERT_NE(textwin(0, 0, 10, 3, "w", 0), nullptr) << i;
        EXPECT_EQ(wincount(), MAXWINDOWS);
        EXPECT_EQ(textwin(0, 0, 10, 3, "one more", 0), nullptr);
        EXPECT_STREQ(lasttrace(), "#S wopen: windows full");
        EXPECT_EQ(boxwopen(20, 10, 10, 5), nullptr);
        EXPECT_STREQ(lasttrace(), "#S boxwopen: windows full");
        EXPECT_EQ(yesnobox("Sure?", 1), 27);
        went_on = true;
    });
    EXPECT_TRUE(went_on);
    EXPECT_TRUE(box.fatal[0] == 0);
}

TEST_F(TextWindow, MaximiseToggleAndClosingMovesTheFocus) {
    run([](char*) {
        win_t* a = textwin(0, 0, 39, 10, "A");
        win_t* b = textwin(40, 0, 79, 10, "B");
        setfocus(b->number);
        EXPECT_EQ(focuswin(), b);
        maxtoggle(b->number);
        EXPECT_EQ(b->width, 80);
        EXPECT_EQ(b->height, 25);
        EXPECT_EQ(scr.owner[20][5], b->number);
        maxtoggle(b->number);
        EXPECT_EQ(b->left, 40);
        EXPECT_EQ(b->width, 40);
        EXPECT_EQ(scr.owner[20][5], NOOWNER);
        wclose(b);
        EXPECT_EQ(focuswin(), a);
        EXPECT_EQ(scr.owner[5][50], NOOWNER);
    });
}

} // namespace
} // namespace vm::test
