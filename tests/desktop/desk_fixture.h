// desk_fixture.h — the kernel in simulated time with the console desktop on a
// headless 80 x 25 screen copy.
#pragma once

#include "commands/channel.h"
#include "config/params.h"
#include "desktop/desktop.h"
#include "desktop/keypoll.h"
#include "desktop/keys.h"
#include "desktop/lineedit.h"
#include "desktop/screen.h"
#include "desktop/window.h"
#include "kernel/kernel_fixture.h"
#include "kernel/standing.h"
#include "kernel/trace.h"

#include <string>

namespace vm::test {

class DeskTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        saved_standing_ = standing;
        saved_console_ = console_hooks;
        saved_channel_ = window_channel;
        saved_crtsave_ = par.crtsave;
        install_desktop_headless(80, 25);
        history_clear();
    }
    void TearDown() override {
        standing = saved_standing_;
        console_hooks = saved_console_;
        window_channel = saved_channel_;
        par.crtsave = saved_crtsave_;
        wintab_reset();
        KernelTest::TearDown();
    }

    // One screen row as text, trailing blanks removed.
    static std::string row(int y) {
        char buf[MAXCOLS + 1];
        scr_row(y, buf, sizeof buf);
        std::string s(buf);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // The inner text of a framed window's row (between the frame columns).
    static std::string inner(const win_t* w, int r) {
        std::string s = row(w->top + 1 + r).substr(w->left + 1, w->width - 2u);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // A framed text window at the given rectangle, opened by the running task.
    static win_t* textwin(int l, int t, int r, int b, const char* name, unsigned ring = 2000) {
        win_t* w = newwinrec("edst");
        w->left = std::uint8_t(l), w->top = std::uint8_t(t), w->right = std::uint8_t(r), w->bottom = std::uint8_t(b);
        return openwin(w, winrefresh, name, ring, false) == 0 ? w : nullptr;
    }
    static void keys(std::initializer_list<std::uint16_t> ks) {
        for (std::uint16_t k : ks) putkey(tasknum(), k);
    }

private:
    standing_hooks saved_standing_;
    console_hooks_t saved_console_;
    window_ops saved_channel_;
    int saved_crtsave_ = 0;
};

} // namespace vm::test
