#include "machine/run/headless_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "machine/window/live_host.h"
#include "machine/outputs/audio_out.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/outputs/png_file.h"
#include "machine/run/progress.h"
#include "machine/outputs/recorder.h"
#include "machine/monitor/text_render.h"
#include "machine/pc/trace.h"

namespace {
// Scripted key events at machine times, besides the left Shift of --shift-at.
enum class InputKind : uint8_t { RightShiftDown, ShiftsUp, Keystroke };
struct TimedInput {
    uint64_t time;
    InputKind kind;
};

struct HeadlessState {
    HostOptions options;
    uint32_t fps = 70;
    uint64_t frameBaseTime = 0;
    uint64_t framesSinceBase = 0;
    size_t keysDelivered = 0;
    bool shiftPending = false;
    uint64_t limitTime = 0;            // 0: no limit
    std::vector<TimedInput> inputs;    // in time order
    size_t inputsDone = 0;
};
HeadlessState Headless;

void WriteSnapshot(const std::string& path) {
    // The window's own pixels when there is a window: what a person sees there.
    if (LiveHostActive()) {
        if (!LiveCaptureWindow(path)) {
            TraceClose();
            LiveExit(1);
        }
        return;
    }
    const bool written = Vga.mode == DisplayMode::Text
                             ? WriteTextPng(path.c_str(), MachineClock(), Headless.options.snapshotScale)
                             : WriteGraphicsPng(path.c_str(), Vga.image, Vga.palette, Headless.options.snapshotScale);
    if (!written) {
        TraceClose();
        std::exit(1);
    }
    char* full = realpath(path.c_str(), nullptr);
    std::fprintf(stderr, "intro: wrote %s\n", full != nullptr ? full : path.c_str());
    std::free(full);
}

void WriteTextMemory(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr;
    for (uint32_t row = 0; written && row < TextRows; ++row)
        for (uint32_t column = 0; written && column < TextColumns; ++column) {
            const uint16_t cell = TextConsole.cells[row][column];
            written = std::fputc(cell & 0xFF, file) != EOF && std::fputc(cell >> 8, file) != EOF;
        }
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "intro: cannot write %s\n", path.c_str());
        TraceClose();
        std::exit(1);
    }
}

[[noreturn]] void FinishRun(uint8_t code) {
    ProgressEnd();
    if (LiveHostActive()) LivePublishDisplay();
    for (const auto& request : Headless.options.snapshots)
        if (request.frame == 0) WriteSnapshot(request.path);
    // What the program left on the text screen stays in view, as on the old machine's screen.
    if (Vga.mode == DisplayMode::Text) {
        if (!Headless.options.textMemoryPath.empty()) WriteTextMemory(Headless.options.textMemoryPath);
        PrintTextScreen(stdout, isatty(STDOUT_FILENO) != 0);
    }
    if (std::string message; !FinishRecording(message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        code = 1;
    }
    if (!FinishAudioOutputs(MachineClock())) {
        std::fprintf(stderr, "intro: cannot finish the audio files\n");
        code = 1;
    }
    TraceClose();
    std::fflush(stdout);
    if (LiveHostActive()) LiveExit(code);
    std::exit(code);
}

// A keystroke for frame N is in the queue from the moment frame N is presented,
// before anything the program does after that.
void DeliverKeysUpTo(uint64_t frame) {
    const auto& keys = Headless.options.keyAt;
    while (Headless.keysDelivered < keys.size() && keys[Headless.keysDelivered] <= frame) {
        ++Headless.keysDelivered;
        PushKeystroke(0x39, ' ');  // the space bar
    }
}

void DeliverInput(InputKind kind) {
    switch (kind) {
        case InputKind::RightShiftDown: SetKeyFlagBit(0, true); break;
        case InputKind::ShiftsUp:
            SetKeyFlagBit(0, false);
            SetKeyFlagBit(1, false);
            break;
        case InputKind::Keystroke: PushKeystroke(0x39, ' '); break;
    }
    NoteKeyFlags();
}

void DeliverInputsUpTo(uint64_t time) {
    while (Headless.inputsDone < Headless.inputs.size() && Headless.inputs[Headless.inputsDone].time <= time)
        DeliverInput(Headless.inputs[Headless.inputsDone++].kind);
}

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
    if (options.frames != 0) Headless.limitTime = options.frames * PitHz / Headless.fps;
    SetFmChipSetup({static_cast<FmCore>(options.fmCore), options.fmWaveforms});
    ResetMachine(options.timerSeed, options.memoryKb * 1024, options.commandTail);
    // Lock states the machine was left with before the program started, their lights lit.
    KeyFlags().fetch_or(static_cast<uint16_t>(options.locksOn & 0x70));
    Keyboard.lights = static_cast<uint8_t>((options.locksOn >> 4) & 7);  // same order: Scroll, Num, Caps
    Keyboard.flagsNoted = KeyFlags().load();
    if (options.rightShiftAtCycles >= 0)
        Headless.inputs.push_back({static_cast<uint64_t>(options.rightShiftAtCycles), InputKind::RightShiftDown});
    if (options.shiftReleaseAtCycles >= 0)
        Headless.inputs.push_back({static_cast<uint64_t>(options.shiftReleaseAtCycles), InputKind::ShiftsUp});
    for (const int64_t t : options.keyAtCycles) Headless.inputs.push_back({static_cast<uint64_t>(t), InputKind::Keystroke});
    std::stable_sort(Headless.inputs.begin(), Headless.inputs.end(),
                     [](const TimedInput& a, const TimedInput& b) { return a.time < b.time; });
    DeliverInputsUpTo(0);
    DeliverKeysUpTo(0);
    if (Headless.shiftPending && options.shiftAtCycles == 0) {
        SetKeyFlagBit(1, true);
        Headless.shiftPending = false;
        NoteKeyFlags();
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
    if (!options.headless && !options.timerSeedGiven) {
        // A real machine is switched on at no particular moment of its timer.
        options.timerSeed = static_cast<uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() >> 10);
    }
    if (RecordingWanted(options)) {
        if (options.keyAt.empty() && options.keyAtCycles.empty() && options.shiftAtCycles < 0 &&
            options.rightShiftAtCycles < 0 && options.frames == 0) {
            // The whole show: one pass of the list, a key at its last frame, five seconds of the closing, Shift.
            const uint32_t fps = options.fps == 0 ? 70 : options.fps;
            options.keyAt.push_back(OnePassFrames);
            options.shiftAtCycles = static_cast<int64_t>(OnePassFrames * PitHz / fps + 5 * PitHz);
            options.frames = 0;
        }
        if (!StartRecording(options, message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            TraceClose();
            std::exit(1);
        }
    }
    if (!OpenAudioOutputs(options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        TraceClose();
        std::exit(1);
    }
    StartHeadless(options);
    if (!options.headless) StartLiveHost(options);
    else ProgressStart(options.frames != 0 ? options.frames : RecordingWanted(options) ? OnePassFrames + 5 * 70 : 0);
}

void HeadlessAdvanceTo(uint64_t time) {
    for (;;) {
        uint64_t next = time;
        const uint64_t shiftTime = static_cast<uint64_t>(Headless.options.shiftAtCycles);
        if (Headless.shiftPending && shiftTime < next) next = shiftTime;
        if (Headless.limitTime != 0 && Headless.limitTime < next) next = Headless.limitTime;
        if (Headless.inputsDone < Headless.inputs.size() && Headless.inputs[Headless.inputsDone].time < next)
            next = Headless.inputs[Headless.inputsDone].time;
        if (Recording() && NextRecordedFrameTime() < next) next = NextRecordedFrameTime();
        AdvanceClockTo(next);
        if (Recording() && MachineClock() >= NextRecordedFrameTime() && !RecordFrame()) {
            std::fprintf(stderr, "intro: ffmpeg stopped taking the recording\n");
            std::string ignored;
            FinishRecording(ignored);
            FinishRun(1);
        }
        if (Headless.shiftPending && MachineClock() >= shiftTime) {
            SetKeyFlagBit(1, true);  // the left Shift key goes down and stays
            Headless.shiftPending = false;
            NoteKeyFlags();
        }
        DeliverInputsUpTo(MachineClock());
        if (Headless.limitTime != 0 && MachineClock() >= Headless.limitTime) FinishRun(0);
        if (next == time) return;
    }
}

void HostFramePresented() {
    const uint64_t frame = Vga.framesPresented;
    if (LiveHostActive()) LivePublishFrame();
    // No write can come stamped before the next tick or the present moment.
    StreamAudioOutputs(std::min(MachineClock(), NextTickTime()));
    for (const auto& request : Headless.options.snapshots)
        if (request.frame == frame) WriteSnapshot(request.path);
    if (Headless.options.frames != 0 && frame >= Headless.options.frames) FinishRun(0);
    DeliverKeysUpTo(frame);
    if (!LiveHostActive()) {
        ProgressFrame(frame, MachineClock());
        return HeadlessAdvanceTo(NextFrameTime());
    }
    if (Headless.options.fps == 0) {
        // As fast as it goes: the machine's clock simply follows real time.
        const uint64_t now = LiveClockNow();
        HeadlessAdvanceTo(now > MachineClock() ? now : MachineClock());
        return;
    }
    const uint64_t next = NextFrameTime();
    HeadlessAdvanceTo(next);
    LivePaceTo(next);
}

void HostWait(uint64_t cycles) {
    const uint64_t until = MachineClock() + cycles;
    HeadlessAdvanceTo(until);
    if (LiveHostActive()) {
        LivePublishDisplay();
        LivePaceTo(until);
    }
}

void HostHalt() {
    const uint64_t until = NextTickTime();
    HeadlessAdvanceTo(until);
    if (LiveHostActive()) LivePaceTo(until);
}

void HostDisplayModeChanged() {
    if (LiveHostActive()) LivePublishDisplay();
}

void HostExit(uint8_t code) { FinishRun(code); }
