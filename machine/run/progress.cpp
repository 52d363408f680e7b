/*
 * Redraws one line on stderr, led by a carriage return, with the frames done, the speed and, when
 * the length is known, a bar and the time left. ProgressStart resets the shared state,
 * ProgressFrame draws from it and ProgressEnd blanks the line.
 */
#include "machine/run/progress.h"

#include <chrono>
#include <cstdio>

#include "machine/pc/pc_core.h"
#include "machine/platform/descriptors.h"

namespace {
using Clock = std::chrono::steady_clock;

struct ProgressState {
    bool enabled = false;
    bool shown = false;
    uint64_t expected = 0;
    Clock::time_point start;
    Clock::time_point lastDrawn;
};
ProgressState Progress;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
}  // namespace

void ProgressStart(uint64_t expectedFrames) {
    Progress = ProgressState{};
    // Descriptor 2 is stderr; when it is no terminal, ProgressFrame draws nothing.
    Progress.enabled = IsTerminal(2);
    Progress.expected = expectedFrames;
    Progress.start = Progress.lastDrawn = Clock::now();
}

void ProgressExpect(uint64_t expectedFrames) { Progress.expected = expectedFrames; }

void ProgressFrame(uint64_t frame, uint64_t machineTime) {
    // Checking the clock costs little, but not nothing: look every 64 frames.
    if (!Progress.enabled || (frame & 63) != 0) return;
    const double elapsed = SecondsSince(Progress.start);
    if (elapsed < 1.0 || SecondsSince(Progress.lastDrawn) < 0.1) return;
    Progress.lastDrawn = Clock::now();
    Progress.shown = true;
    const double speed = (static_cast<double>(machineTime) / PitHz) / elapsed;
    if (Progress.expected == 0) {
        std::fprintf(stderr, "\r%llu frames  %.1fx real time ", static_cast<unsigned long long>(frame), speed);
        return;
    }
    // Capped, as the run may pass the expected count; the time left then stays at 0.
    const double done = frame >= Progress.expected ? 1.0 : static_cast<double>(frame) / Progress.expected;
    char bar[31];
    for (int i = 0; i < 30; ++i) bar[i] = i < static_cast<int>(done * 30) ? '#' : '.';
    bar[30] = '\0';
    // Assumes the pace so far holds: a quarter done after 10 s leaves 10 * 0.75 / 0.25 = 30 s.
    const double left = done > 0 ? elapsed * (1 - done) / done : 0;
    std::fprintf(stderr, "\r[%s] %llu/%llu frames  %.1fx real time  %d:%02d left ", bar,
                 static_cast<unsigned long long>(frame), static_cast<unsigned long long>(Progress.expected), speed,
                 static_cast<int>(left) / 60, static_cast<int>(left) % 60);
}

void ProgressEnd() {
    // Nothing drawn, nothing cleared, so a second call prints nothing.
    if (Progress.shown) std::fprintf(stderr, "\r%*s\r", 78, "");
    Progress.shown = false;
}
