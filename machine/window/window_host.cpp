// The program's thread's side of the window: the host table it hands the run.
#include "machine/window/window_host.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "machine/outputs/message_name.h"
#include "machine/pc/key_events.h"
#include "machine/pc/pc_core.h"
#include "machine/platform/standard_files.h"
#include "machine/platform/wake_up.h"
#include "machine/run/run.h"
#include "machine/window/screensaver.h"
#include "machine/window/sound_device.h"
#include "machine/window/window_shared.h"

SharedDisplay Shared;
CaptureRequest Capture;
WindowState Live;

namespace {
using Clock = std::chrono::steady_clock;

// The clock while paused: its reading when the pause began, which it also
// never goes below after it (a device resumed counts from its last buffer).
struct PauseClock {
    std::mutex lock;
    bool paused = false;
    int64_t sinceNs = 0;
    uint64_t floor = 0;
};
PauseClock Pause;

uint64_t RunningClock() {
    if (SoundDeviceActive()) return SoundDeviceClockNow();
    const int64_t elapsed = SteadyNs() - Live.startNs.load();
    return static_cast<uint64_t>(elapsed > 0 ? elapsed : 0) * PitHz / 1000000000ull;
}

// How long the program's thread waits for the window's before it goes on alone.
constexpr auto WindowAnswerLimit = std::chrono::seconds(5);

void TakeInKeys() {
    TakeInKeyInbox();
    Live.lightsShown.store(KeyboardLights());
}

void Publish() {
    // Unpaced (--fps 0) the program meets no pace point at a frame: a paused run holds here too.
    while (Paused() && !StopRequested()) {
        TakeInKeys();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TakeInKeys();
    {
        std::lock_guard<std::mutex> hold(Shared.lock);
        CopyDisplay(Shared.display);
        Shared.time = MachineClock();
        ++Shared.serial;
    }
    WakeWindow();
}

void PaceTo(uint64_t machineTime) {
    for (;;) {
        TakeInKeys();
        if (StopRequested()) return;
        const uint64_t now = SoundOrRealClock();
        if (now >= machineTime) return;
        const uint64_t waitNs = (machineTime - now) * 1000000000ull / PitHz;
        std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs < 20000000 ? waitNs : 20000000));
    }
}

bool Snapshot(const std::string& path, std::string& error) {
    std::unique_lock<std::mutex> hold(Capture.lock);
    {
        std::lock_guard<std::mutex> display(Shared.lock);
        Capture.serial = Shared.serial;
    }
    Capture.path = path;
    Capture.ok = false;
    WakeWindow();
    if (!Capture.done.wait_for(hold, WindowAnswerLimit, [] { return Capture.path.empty() || Live.windowGone.load(); }) ||
        !Capture.path.empty()) {
        Capture.path.clear();
        error = MessageStart() + "the window did not answer for a picture " + path;
        return false;
    }
    error = Capture.error;
    return Capture.ok;
}

// The machine time that --frames ends the run at has come (never without --frames).
bool FramesTimeReached() {
    const uint64_t end = FramesEndTime();
    return end != 0 && SoundOrRealClock() >= end;
}

void ShowEnded() {
    Publish();
    Live.showEnded.store(true);
    WakeWindow();
    // Waits for the person watching (a key, the window closed, a signal), or for the time --frames gives the run.
    while (!Live.keyAfterEnd.load() && !StopRequested() && !Live.windowGone.load() && !FramesTimeReached())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void Exit(ExitCode code) {
    Live.exitCode.store(code.value);
    WakeWindow();
    // The window's thread closes sound and window; one that cannot is not waited for long. Only this
    // thread ends the process, and without the static destructors that other threads might still meet.
    const auto deadline = Clock::now() + WindowAnswerLimit;
    while (Clock::now() < deadline && !Live.windowClosed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::fflush(nullptr);
    FinishStandardFiles();
    std::_Exit(code.value);
}

const HostTable WindowHost = {Publish, PaceTo, SoundOrRealClock, Snapshot, ShowEnded, Exit};
}  // namespace

int64_t SteadyNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

uint64_t SoundOrRealClock() {
    std::lock_guard<std::mutex> hold(Pause.lock);
    if (Pause.paused) return Pause.floor;
    const uint64_t now = RunningClock();
    return now > Pause.floor ? now : Pause.floor;
}

void SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> hold(Pause.lock);
        if (paused == Pause.paused) return;
        // The program's thread holds in its pacing meanwhile, where a stop still reaches it.
        if (paused) {
            Pause.floor = RunningClock();
            Pause.sinceNs = SteadyNs();
        } else {
            Live.startNs.store(Live.startNs.load() + (SteadyNs() - Pause.sinceNs));
        }
        PauseSoundDevice(paused);
        Pause.paused = paused;
    }
}

bool Paused() {
    std::lock_guard<std::mutex> hold(Pause.lock);
    return Pause.paused;
}

void WakeWindow() {
    WakeUp();
}

bool StartWindowHost(const HostOptions& options, std::string& error) {
    Live.options = options;
    if (std::string reason; !OpenWakeUp(reason)) {
        error = MessageStart() + "cannot start the window (" + reason + ")";
        return false;
    }
    StartRun(options, WindowHost);
    TakeSigtermAsTheSaversEnd(options);
    std::promise<std::string> started;
    std::future<std::string> answer = started.get_future();
    std::thread(WindowThreadMain, &started).detach();
    error = answer.get();
    if (!error.empty()) {
        Live.windowGone.store(true);
        // A screensaver has nothing to run without its window.
        error = MessageStart() + error + (options.screensaver ? "" : "; use --headless to run without a window");
        return false;
    }
    StartLockStates(Live.desktopLights.load());
    Live.lightsShown.store(KeyboardLights());
    // Machine time 0 is now, when the window stands: its opening took no time of the machine's.
    Live.startNs.store(SteadyNs());
    Publish();
    return true;
}
