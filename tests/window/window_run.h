// The window tests' run: the show started in a window on the virtual X
// display, in a scratch folder with the song, ended at the test's end; and the
// runs that must keep real time. Each suite of tests/window/*_suite.cpp uses it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/output_checks.h"
#include "support/scratch.h"
#include "support/song_run.h"

struct WindowRun : SongRun {
    std::string WaitForWindow() {
        return Shell("timeout 10 xdotool search --sync --onlyvisible --name '^KORVEL$' 2>/dev/null | head -n 1");
    }
    std::string LiveTrace() { return ::LiveTrace(dir, "trace.txt"); }
    bool WaitForTrace(const std::string& text, int timeoutMs) { return WaitForLiveTrace(dir, "trace.txt", text, timeoutMs); }
};

// Tests that compare the window with the headless run, or its pace with real
// time, need a machine that keeps real time: where it falls behind, the clock
// catching up moves the ticks among the frames, as on a slow PC. They run
// alone and at a raised priority where allowed (CTest's window_real_time, all
// suites named RealTime*: a busy machine's other programs otherwise wake the
// show's sleeps late), and not at all under ThreadSanitizer, which slows the
// machine far too much.
struct RealTimeRun : WindowRun {
    void SetUp() override {
        if (INTRO_THREAD_SANITIZER) GTEST_SKIP() << "the machine cannot keep real time under ThreadSanitizer";
        WindowRun::SetUp();
    }
};

// The "kind value" of each trace line of these kinds, without its time: the
// sequence of states, whatever moments a loaded machine gave them.
inline std::vector<std::string> TraceStates(const std::string& path) {
    std::vector<std::string> states;
    for (const std::string& line : TraceLines(path, "")) {
        if (line.rfind("flags ", 0) != 0 && line.rfind("lights ", 0) != 0) continue;
        const size_t time = line.find(' '), value = line.find(' ', time + 1);
        states.push_back(line.substr(0, time) + line.substr(value));
    }
    return states;
}
