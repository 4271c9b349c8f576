// kiss_fixture.h — the box's link side with kiss ports, against test TNCs
// (kiss_tnc.h) run by a task of their own, the frame monitor collected as the
// Monitor window would show it.
#pragma once

#include "kiss_tnc.h"
#include "test_link_fixture.h"

#include "link/l2_kiss.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vm::test {

inline std::string write_text(int ch, const std::string& text) {
    for (unsigned char c : text) tnc_putc(ch, c);
    tnc_flush(ch);
    return text;
}

// A line from the task's link channel (CR ends it), "" after ms.
inline std::string read_line(int ch, unsigned ms) {
    std::string s;
    for (unsigned waited = 0; waited < ms;) {
        const int c = tnc_getc(ch);
        if (c == '\r') return s;
        if (c >= 0) {
            s += char(c);
            continue;
        }
        wdelay(55);
        waited += 55;
    }
    return s;
}

class KissTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        tncs().clear();
        monitored().clear();
        pump_stop() = false;
    }
    void TearDown() override {
        tncs().clear();
        LinkTest::TearDown();
    }

    static void ports(const std::string& lines) { std::ofstream("l2ports.vmr") << lines; }

    // The box with its login daemon and the TNC task; body runs as the first task.
    static void with_tncs(task_fn body) {
        body_fn() = body;
        with_logind([](char*) {
            l2::monitor_on(0xFFFF);
            newprocess(0, 0, tnc_pump, "tnc");
            body_fn()(nullptr);
            drain_monitor();
        });
    }

    static bool seen(const std::string& text) { return monitored().find(text) != std::string::npos; }

private:
    static task_fn& body_fn() { static task_fn f; return f; }
};

} // namespace vm::test
