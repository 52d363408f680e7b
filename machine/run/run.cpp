// The run's clock: the machine's hooks, virtual time with the scripted input
// and the recording's frames on the way, and pacing through the host.
#include "machine/run/run.h"

#include <algorithm>

#include "machine/outputs/dro_file.h"
#include "machine/outputs/trace_file.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/recording/recording.h"
#include "machine/run/data_folder.h"
#include "machine/run/finish.h"
#include "machine/run/progress.h"
#include "machine/pc/frame_rate.h"
#include "machine/run/run_state.h"
#include "machine/run/say_once.h"
#include "machine/run/scripted_input.h"
#include "machine/run/sound.h"

RunState Run;

namespace {
// A real-time host may run the machine this far behind real time before the clock is moved up.
constexpr uint64_t CatchUpCycles = 25 * PitHz / 1000;

uint64_t NextFrameTime() {
    ++Run.framesSinceBase;
    uint64_t t = Run.frameBaseTime + Run.framesSinceBase * PitHz / Run.fps;
    if (t < MachineClock()) {
        Run.frameBaseTime = MachineClock();
        Run.framesSinceBase = 0;
        t = MachineClock();
    }
    return t;
}

void WriteSnapshot(const std::string& path) {
    std::string error;
    if (!Run.host.snapshot(path, error)) {
        SayOnce(error);
        FinishRun(ExitFailed, RunEnd::Failed);
    }
}

// Holds the program until real time reaches `until`; a host that fell behind
// real time by more than a moment moves the clock up, as a slow PC's timer
// went on ticking: frames come slower, never the tune.
void PaceTo(uint64_t until) {
    Run.host.paceTo(until);
    // Someone may be watching the trace as the run goes.
    if (Run.host.realTimeNow() != 0) FlushTrace();
    EndIfAsked();
    const uint64_t now = Run.host.realTimeNow();
    if (now > MachineClock() + CatchUpCycles) AdvanceRunTo(now);
}

void OnFramePresented() {
    const uint64_t frame = Vga.framesPresented;
    RecordingFramePresented(MachineClock());
    Run.host.frameShown();
    // No write can come stamped before the next tick or the present moment.
    StreamSound(std::min(MachineClock(), NextTickTime()));
    for (const auto& request : Run.options.snapshots)
        if (request.frame == frame) WriteSnapshot(request.path);
    if (Run.options.frames != 0 && frame >= Run.options.frames) FinishRun(ExitDone, RunEnd::Stopped);
    DeliverKeysUpToFrame(frame);
    EndIfAsked();
    // A recording counts its video frames instead, as they are made.
    if (!Recording()) ProgressFrame(frame, MachineClock());
    const uint64_t now = Run.host.realTimeNow();
    if (Run.options.fps == 0 && now != 0) {
        // As fast as it goes on a real-time host: the machine's clock follows real time.
        AdvanceRunTo(std::max(now, MachineClock()));
        return;
    }
    const uint64_t next = NextFrameTime();
    AdvanceRunTo(next);
    PaceTo(next);
}

void OnWait(uint64_t cycles) {
    const uint64_t until = MachineClock() + cycles;
    AdvanceRunTo(until);
    StreamSound(std::min(MachineClock(), NextTickTime()));
    Run.host.frameShown();
    EndIfAsked();
    PaceTo(until);
}

void OnHalt() {
    const uint64_t until = NextTickTime();
    AdvanceRunTo(until);
    EndIfAsked();
    PaceTo(until);
}

void OnDisplayModeChanged() { Run.host.frameShown(); }

void OnExit(uint8_t code) { FinishRun(ExitCode(code), RunEnd::ShowExit); }

}  // namespace

void StartRun(const HostOptions& options, const HostTable& host) {
    Run = RunState{};
    Run.options = options;
    Run.host = host;
    // Virtual time needs a frame length; unpaced runs count at the display's 70 Hz.
    Run.fps = ShowFrameRate(options.fps);
    if (options.frames != 0) Run.limitTime = options.frames * PitHz / Run.fps;
    ResetSound();
    SetFmChipSetup({static_cast<FmCore>(options.fmCore), options.fmWaveforms});
    SetFmWriteListener(RecordDroWrite);
    SetMachineHooks({OnFramePresented, OnWait, OnHalt, OnDisplayModeChanged, OnExit});
    ResetMachine(options.timerSeed, options.memoryKb * 1024, options.commandTail);
    UseDataFolder(options.dataFolder, options.installedSongOnly);
    StartLockStates(0);
    StartScriptedInput(options);
}

void StartLockStates(uint8_t hostLights) {
    const uint16_t locks = static_cast<uint16_t>((Run.options.locksOn & LockStateMask) | FlagsForLights(hostLights));
    KeyFlags().fetch_and(static_cast<uint16_t>(~LockStateMask));
    KeyFlags().fetch_or(locks);
    SetKeyboardLights(LightsForFlags(locks));
    Keyboard.flagsNoted = KeyFlags().load();
}

uint64_t FramesEndTime() { return Run.limitTime; }

void StartHeadless(const HostOptions& options) { StartRun(options, HeadlessHost); }

void AdvanceRunTo(uint64_t time) {
    for (;;) {
        uint64_t next = std::min(time, NextScriptedInputTime());
        // In graphics mode the count of frames ends the run; where no frames come, their time does.
        const bool timeLimited = Run.limitTime != 0 && Vga.mode == DisplayMode::Text;
        if (timeLimited && Run.limitTime < next) next = Run.limitTime;
        next = std::min(next, RecordingDueAt());
        AdvanceClockTo(next);
        RecordDueFrames(MachineClock());
        if (RecordingSpanOver(MachineClock())) FinishRun(ExitDone, RunEnd::Stopped);
        DeliverScriptedInputUpTo(MachineClock());
        if (timeLimited && MachineClock() >= Run.limitTime) FinishRun(ExitDone, RunEnd::Stopped);
        if (next == time) return;
    }
}
