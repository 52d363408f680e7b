/*
 * Runs the machine without a window, moving its virtual clock from deadline to deadline.
 * StartMachine reads the options and opens the outputs, then StartHeadless resets the state in
 * Headless that the other functions share. A presented frame, a delay and a halt each end in
 * HeadlessAdvanceTo, where a scripted Shift or the time limit takes effect on the way. A run that
 * reaches its limit or exits by itself finishes its outputs in FinishRun.
 */
#include "machine/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/audio_out.h"
#include "machine/fm_chip.h"
#include "machine/pc_core.h"
#include "machine/png_file.h"
#include "machine/trace.h"

namespace {
struct HeadlessState {
    HostOptions options;
    uint32_t fps = 70;
    uint64_t frameBaseTime = 0;
    uint64_t framesSinceBase = 0;
    size_t keysDelivered = 0;
    bool shiftPending = false;
    uint64_t limitTime = 0;            // 0: no limit
};
HeadlessState Headless;

// A failed write ends the process with code 1 right here and not through FinishRun, which itself
// calls this function for snapshots of the last frame.
void WriteSnapshot(const std::string& path) {
    if (!WriteGraphicsPng(path.c_str(), Vga.image, Vga.palette, Headless.options.snapshotScale)) {
        TraceClose();
        std::exit(1);
    }
    char* full = realpath(path.c_str(), nullptr);
    std::fprintf(stderr, "intro: wrote %s\n", full != nullptr ? full : path.c_str());
    std::free(full);
}

[[noreturn]] void FinishRun(uint8_t code) {
    for (const auto& request : Headless.options.snapshots)
        if (request.frame == 0) WriteSnapshot(request.path);
    if (!FinishAudioOutputs(MachineClock())) {
        std::fprintf(stderr, "intro: cannot finish the audio files\n");
        code = 1;
    }
    TraceClose();
    std::fflush(stdout);
    std::exit(code);
}

// A keystroke for frame N is in the queue from the moment frame N is presented,
// before anything the program does after that.
void DeliverKeysUpTo(uint64_t frame) {
    const auto& keys = Headless.options.keyAt;
    // Relies on the ascending order that StartHeadless sorts keyAt into. A frame listed twice
    // gives two keystrokes: with 5, 5, 9, frame 5 delivers two.
    while (Headless.keysDelivered < keys.size() && keys[Headless.keysDelivered] <= frame) {
        ++Headless.keysDelivered;
        PushKeystroke(0x39, ' ');  // the space bar
    }
}

// Deadlines come from a base time and a frame count, so rounding does not add up: 70 frames at 70
// fps end exactly PitHz cycles after the base. When a deadline has already passed, the base moves
// to the present and lost frames are not caught up.
uint64_t NextFrameTime() {
    ++Headless.framesSinceBase;
    uint64_t t = Headless.frameBaseTime + Headless.framesSinceBase * PitHz / Headless.fps;
    if (t < MachineClock()) {
        Headless.frameBaseTime = MachineClock();
        Headless.framesSinceBase = 0;
        t = MachineClock();
    }
    return t;
}
}  // namespace

void StartHeadless(const HostOptions& options) {
    Headless = HeadlessState{};
    Headless.options = options;
    std::sort(Headless.options.keyAt.begin(), Headless.options.keyAt.end());
    // Virtual time needs a frame length; unpaced runs count at the display's 70 Hz.
    Headless.fps = options.fps == 0 ? 70 : options.fps;
    Headless.shiftPending = options.shiftAtCycles >= 0;
    // A limit in time besides the one in frames, so a program that stops presenting but still
    // waits also ends: 140 frames at 70 fps allow 2 * PitHz cycles.
    if (options.frames != 0) Headless.limitTime = options.frames * PitHz / Headless.fps;
    SetFmChipSetup({static_cast<FmCore>(options.fmCore), options.fmWaveforms});
    ResetMachine(options.timerSeed, options.memoryKb * 1024, options.commandTail);
    DeliverKeysUpTo(0);
    if (Headless.shiftPending && options.shiftAtCycles == 0) {
        SetKeyFlagBit(1, true);
        Headless.shiftPending = false;
    }
}

void StartMachine(int argc, char** argv) {
    HostOptions options;
    std::string message;
    switch (ParseHostOptions(argc, argv, options, message)) {
        case HostOptionsResult::Done:
            std::printf("%s\n", message.c_str());
            std::exit(0);
        case HostOptionsResult::Error:
            std::fprintf(stderr, "%s\n", message.c_str());
            std::exit(2);
        case HostOptionsResult::Run: break;
    }
    if (!options.tracePath.empty() && !TraceOpen(options.tracePath.c_str())) {
        std::fprintf(stderr, "intro: cannot write the trace %s\n", options.tracePath.c_str());
        std::exit(1);
    }
    if (!OpenAudioOutputs(options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        TraceClose();
        std::exit(1);
    }
    StartHeadless(options);
}

// Stops at each event before the target: from 100 to 1000 with Shift at 400, the first turn ends
// at 400 and sets the key, the second reaches 1000. The limit is tested before the return, so a
// target equal to it ends the run.
void HeadlessAdvanceTo(uint64_t time) {
    for (;;) {
        uint64_t next = time;
        const uint64_t shiftTime = static_cast<uint64_t>(Headless.options.shiftAtCycles);
        if (Headless.shiftPending && shiftTime < next) next = shiftTime;
        if (Headless.limitTime != 0 && Headless.limitTime < next) next = Headless.limitTime;
        AdvanceClockTo(next);
        if (Headless.shiftPending && MachineClock() >= shiftTime) {
            SetKeyFlagBit(1, true);  // the left Shift key goes down and stays
            Headless.shiftPending = false;
        }
        if (Headless.limitTime != 0 && MachineClock() >= Headless.limitTime) FinishRun(0);
        if (next == time) return;
    }
}

void HostFramePresented() {
    const uint64_t frame = Vga.framesPresented;
    // No write can come stamped before the next tick or the present moment.
    StreamAudioOutputs(std::min(MachineClock(), NextTickTime()));
    for (const auto& request : Headless.options.snapshots)
        if (request.frame == frame) WriteSnapshot(request.path);
    // Comes after the snapshots, so that one asked for the last frame is still written.
    if (Headless.options.frames != 0 && frame >= Headless.options.frames) FinishRun(0);
    DeliverKeysUpTo(frame);
    HeadlessAdvanceTo(NextFrameTime());
}

void HostWait(uint64_t cycles) { HeadlessAdvanceTo(MachineClock() + cycles); }

void HostHalt() { HeadlessAdvanceTo(NextTickTime()); }

void HostDisplayModeChanged() {}

void HostExit(uint8_t code) { FinishRun(code); }
