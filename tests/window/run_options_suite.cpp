// The run's own options in a window: the lock lights and --frames.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/output_checks.h"
#include "support/named_rows.h"
#include "support/png_pixels.h"
#include "support/launcher.h"
#include "window/window_run.h"

namespace {
// --- The run's own options in a window -------------------------------------


// Where Shift is first held in a run's lock states: its first flags line with a Shift bit.
size_t FirstShift(const std::vector<std::string>& states) {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].rfind("flags ", 0) == 0 && (std::stoul(states[i].substr(6), nullptr, 16) & 0x03) != 0) return i;
    return states.size();
}

// The lock states asked for with --locks-on are on in the window as in the
// headless run (the virtual display's keyboard has its locks off): the same
// light show. A window on a loaded machine presents the roll's frames later in
// machine time, so its closing starts later and the lights may take fewer
// turns before the Shift, which comes at another point of their turn: up to
// the Shift, the window's turns are the headless run's first ones.
TEST_F(WindowRun, LocksOnGiveTheHeadlessLightShow) {
    const std::vector<std::string> script = {"--locks-on", "caps,scroll", "--timer-seed", "5", "--key-at", "1", "--shift-at", "14",
                                             "--trace", "trace.txt"};
    pid = StartProgram(INTRO_BINARY, script, dir);
    const std::string window = Shell("timeout 60 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1");
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window + " key x");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    const std::vector<std::string> windowStates = TraceStates(dir + "/trace.txt");
    std::vector<std::string> headlessArgs = script;
    headlessArgs.back() = "headless.txt";
    ASSERT_EQ(RunProgram(INTRO_BINARY, headlessArgs, dir).exitCode, 0);
    const std::vector<std::string> headlessStates = TraceStates(dir + "/headless.txt");
    const size_t windowShift = FirstShift(windowStates), headlessShift = FirstShift(headlessStates);
    ASSERT_LT(headlessShift, headlessStates.size());
    ASSERT_LT(windowShift, windowStates.size());
    const size_t both = std::min(windowShift, headlessShift);
    ASSERT_GE(both, 8u) << "not even the lights' first turn before the Shift";
    EXPECT_EQ(std::vector<std::string>(windowStates.begin(), windowStates.begin() + both),
              std::vector<std::string>(headlessStates.begin(), headlessStates.begin() + both));
}

// --frames bounds a run whose show ends first: the final screen stays until the
// machine time of those frames, then the run ends by itself.
TEST_F(WindowRun, FramesBoundTheFinalScreen) {
    const auto start = std::chrono::steady_clock::now();
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "5", "--key-at", "1", "--shift-at", "14", "--frames", "1400",
                                              "--trace", "trace.txt"}, dir);
    ASSERT_FALSE(Shell("timeout 60 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1").empty())
        << ReadWholeFile(dir + "/.stderr");
    // 1400 frames at the mode's 70 Hz are 20 s; a loaded machine only takes longer.
    const int code = WaitForProgram(pid, 90000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_GE(seconds, 19.5) << "the final screen did not stay until the 1400th frame's time";
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_EQ(Complaints(ReadWholeFile(dir + "/.stderr")), std::vector<std::string>{});
}
}  // namespace
