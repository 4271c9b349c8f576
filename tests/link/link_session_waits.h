// link_session_waits.h — waiting inside a test task for a link session to
// reach a point, and reading the logbook it leaves.
#pragma once

#include "kernel/kernel_fixture.h"

#include <filesystem>
#include <string>

namespace vm::test {

// Polls cond every tick (simulated time) for at most ms; true once it holds.
template <class F> bool wait_until(F cond, unsigned ms) {
    for (unsigned waited = 0; waited < ms; waited += 55) {
        if (cond()) return true;
        wdelay(55);
    }
    return cond();
}

// Every logbook file below "log", joined.
inline std::string logbook_text() {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator("log")) all += file(e.path().string());
    return all;
}

} // namespace vm::test
