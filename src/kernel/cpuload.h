// cpuload.h — processor load statistics: every timer tick is counted by the
// scheduler's activity character, and every 100 ticks (about 5.5 s) the three
// counts, thus percentages, go into rings of the last 8 samples.
//
// The counting runs in the watchdog thread, the reading in tasks; all state is
// atomic, and a reader may see a sample half written (off by one tick).
#pragma once

namespace vm {

constexpr int LOADSAMPLES = 8;
constexpr int LOADTICKS = 100;     // ticks per sample

struct loadsample_t {
    int running;                   // activity 'N' or 'R': tasks run
    int screen;                    // 'M' or 'U': the screen is refreshed or redrawn
    int idle;                      // 'D' or 'I': the scheduler idles
};

void cpuload_count(char activity);  // one tick (timer work only)
loadsample_t cpuload_sample(int age); // 0 = newest .. 7 = oldest
int cpuload();                     // running + screen over the 8 samples, in percent
void cpuload_reset();              // tests

// STATUS CPU: the load table and the longest stretch without a watchdog
// re-arm, written through the user output (stdout without one).
void status_cpu();

} // namespace vm
