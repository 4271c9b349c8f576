// test_time_fixture.h — a virtual clock at a chosen UTC second, fresh clock
// correction, and the time parameters of a box in central Europe
// (STIMEOFFSET 1, SUMMERTIME 1, PCISUTC 0); the parameter block and the hooks
// are restored afterwards.
#pragma once

#include "config/params.h"
#include "kernel/hooks.h"
#include "kernel/systime.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vm::test {

// 2024-07-15 10:20:30 UTC, a Monday in summer time.
constexpr std::int64_t JULY = 1721038830;
// 2024-01-10 08:09:07 UTC, a Wednesday in winter.
constexpr std::int64_t WINTER = 1704874147;

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_par_ = par;
        saved_hooks_ = hooks;
        par.stimeoffset = 1;
        par.summertime = 1;
        par.pcisutc = 0;
        at(JULY);
    }
    void TearDown() override {
        par = saved_par_;
        hooks = saved_hooks_;
        platform::set_virtual_clock(false);
        systime_reset();
    }
    // The clock stands at a UTC second; the correction starts afresh.
    static void at(std::int64_t utc) {
        platform::set_virtual_clock(true, utc);
        systime_reset();
    }
    static void seconds(int n) { platform::advance_ms(std::uint64_t(n) * 1000); }
    static void local() { par.pcisutc = 0; }
    static void utc() { par.pcisutc = 1; }

private:
    params_t saved_par_;
    kernel_hooks saved_hooks_;
};

} // namespace vm::test
