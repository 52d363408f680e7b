// The web host's side of the run: the host table, the sound handed to the
// sound's player, the display kept for the page's picture.
#include "machine/web/web_host.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/monitor/text_render.h"
#include "machine/outputs/message_name.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/key_events.h"
#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/run/run.h"
#include "machine/run/sound.h"
#include "machine/run/stopping.h"
#include "machine/web/web_picture.h"

// The page's side, in page/machine_worker.mjs (Module.page).
EM_JS(void, PageFrame, (double number, uint32_t crc, double time), { Module.page.frame(number, crc >>> 0, time); });
EM_JS(void, PageLights, (int lights), { Module.page.lights(lights); });
EM_JS(void, PageSound, (const int16_t* samples, int count, double first),
      { Module.page.sound(HEAP16.subarray(samples >> 1, (samples >> 1) + count), first); });
// Machine time (timer cycles since the start) that the sound has reached, or real time without
// sound; below 0 while the sound has not begun: the machine holds at its first pace point.
EM_JS(double, PageClock, (), { return Module.page.clock(); });
EM_JS(void, PageLines, (double time, const char* lines, const char* newest),
      { Module.page.lines(time, UTF8ToString(lines), UTF8ToString(newest)); });
EM_JS(void, PageShowEnded, (), { Module.page.showEnded(); });
EM_JS(void, PageExit, (int code), { Module.page.exit(code); });
EM_JS(void, PageFailed, (const char* message), { Module.page.failed(UTF8ToString(message)); });
// The program waits here until its next slice: the end of a slice.
EM_ASYNC_JS(void, PageNextSlice, (), { await Module.page.nextSlice(); });
// The program waits here for `ms` milliseconds (0: only for what came meanwhile).
EM_ASYNC_JS(void, PageWait, (double ms), { await Module.page.wait(ms); });
// The program waits here for good: the page starts a new machine to play again.
EM_ASYNC_JS(void, PageSuspendForever, (), { await Module.page.waitForever(); });

namespace {
// The machine runs this far ahead of the sound being played: the samples of a
// frame reach the audio thread well before they are due, even when the worker
// is held up for a moment on a busy computer (50 ms was too little there).
// The picture keeps time with the sound all the same (ShownRing).
constexpr uint64_t LeadCycles = 150 * PitHz / 1000;
// The worker gets its thread back at least this often, however busy the program is: a slice
// of a machine that is behind real time ends after this long, and so does one on virtual time.
constexpr double YieldMs = 12;
// On virtual time a paused machine looks at its keys this often.
constexpr double PausedSleepMs = 20;

struct WebSetup {
    bool virtualClock = false;   // no pacing: the machine runs on virtual time as fast as it goes (tests)
    double keepSeconds = 0;      // the first seconds of rendered samples kept for the page to read
    bool frameList = false;      // each frame's CRC and time handed to the page (tests)
    uint8_t lights = 0;          // the browser's lock states at the start, as lights (ScrollLight, ...)
};

// A lead's worth of frames at the show's 70 a second, and a few more.
constexpr size_t ShownRing = 16;
struct ShownDisplay {
    DisplayCopy display;
    uint64_t time = 0;
};

struct WebHostState {
    WebSetup setup;
    bool paused = false;
    uint64_t sliceLimit = 0;        // the machine time this slice may reach: the sound's clock and the lead
    double sliceStartMs = 0;
    uint64_t sliceClock = 0;        // the sound's played position at the slice's start
    std::vector<int16_t> unsent;    // the samples rendered in this slice, handed over at its end
    uint64_t unsentFirst = 0;       // the sample number of unsent's first
    // The displays published, each with the machine time it was presented at: the page is shown
    // the newest that the sound has reached, however far ahead the machine runs.
    std::array<ShownDisplay, ShownRing> shown;
    uint64_t serial = 0;            // counts the displays published; the newest is shown[serial % ShownRing]
    uint64_t framesReported = 0;
    uint8_t lightsShown = 0xFF;
    double lastYieldMs = 0;
    std::vector<int16_t> rendered;  // scratch of one render
    std::vector<int16_t> kept;      // the first seconds, for the page to read
    size_t keepLimit = 0;
    bool keeping = true;
    bool ended = false;             // the show has ended; a key plays it again
    bool keyAfterEnd = false;
    // The picture as last drawn.
    WebPicture picture;
    uint64_t drawnSerial = UINT64_MAX;
    bool drawnBlink = false;
    bool drawnText = false;
};
WebHostState Web;

// The machine time that real time has reached: the sound's played position.
uint64_t PlayedClock() {
    if (Web.setup.virtualClock) return 0;
    const double t = PageClock();
    return t > 0 ? static_cast<uint64_t>(t) : 0;
}

// The machine may go this far: the played position and the lead; nothing before the sound
// begins. The played position is kept for the slice: a slice lasts a millisecond or so.
uint64_t PaceLimit() {
    const double t = Web.setup.virtualClock ? 0 : PageClock();
    Web.sliceClock = t > 0 ? static_cast<uint64_t>(t) : 0;
    return t < 0 ? 0 : Web.sliceClock + LeadCycles;
}

void Yield(double ms) {
    PageWait(ms);
    Web.lastYieldMs = emscripten_get_now();
}

// This slice's samples to the page's audio thread, in one message.
void SendSound() {
    if (Web.unsent.empty()) return;
    PageSound(Web.unsent.data(), static_cast<int>(Web.unsent.size()), static_cast<double>(Web.unsentFirst));
    Web.unsent.clear();
}

// The end of a slice: the page has its thread until its next animation frame.
void NextSlice() {
    SendSound();
    PageNextSlice();
    Web.sliceStartMs = emscripten_get_now();
    Web.sliceLimit = Web.paused ? 0 : PaceLimit();
}

void YieldIfLong() {
    if (emscripten_get_now() - Web.lastYieldMs >= YieldMs) Yield(0);
}

// The chip's samples up to `time` to the page's audio thread, and the first seconds kept.
void RenderSoundUpTo(uint64_t time) {
    const uint64_t first = FmSamplesRendered();
    Web.rendered.clear();
    RenderFmAudio(time, Web.rendered);
    if (Web.rendered.empty()) return;
    if (Web.keeping && Web.kept.size() < Web.keepLimit) {
        const size_t n = std::min(Web.rendered.size(), Web.keepLimit - Web.kept.size());
        Web.kept.insert(Web.kept.end(), Web.rendered.begin(), Web.rendered.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (Web.setup.virtualClock) return;
    if (Web.unsent.empty()) Web.unsentFirst = first;
    Web.unsent.insert(Web.unsent.end(), Web.rendered.begin(), Web.rendered.end());
}

// The run's files are finished: what is rendered from here on is the chip's own fade, not the run's.
void EndKeeping() {
    RenderSoundUpTo(MachineClock());
    SendSound();
    Web.keeping = false;
}

void TakeInKeys() {
    TakeInKeyInbox();
    const uint8_t lights = KeyboardLights();
    if (lights != Web.lightsShown) {
        Web.lightsShown = lights;
        PageLights(lights);
    }
}

void Publish() {
    TakeInKeys();
    if (Web.setup.frameList && Vga.framesPresented != Web.framesReported) {
        Web.framesReported = Vga.framesPresented;
        PageFrame(static_cast<double>(Vga.framesPresented), ImageCrc(Vga.image), static_cast<double>(MachineClock()));
    }
    ShownDisplay& next = Web.shown[(Web.serial + 1) % ShownRing];
    CopyDisplay(next.display);
    next.time = MachineClock();
    ++Web.serial;
}

void PaceTo(uint64_t machineTime) {
    // No write can come stamped before the next tick or the present moment.
    RenderSoundUpTo(std::min(MachineClock(), NextTickTime()));
    if (Web.setup.virtualClock) {
        TakeInKeys();
        YieldIfLong();
        while (Web.paused && !StopRequested()) {
            Yield(PausedSleepMs);
            TakeInKeys();
        }
        return;
    }
    for (;;) {
        TakeInKeys();
        if (StopRequested()) return;
        // A machine that is behind real time still lets the page draw and take keys.
        if (machineTime <= Web.sliceLimit && emscripten_get_now() - Web.sliceStartMs < YieldMs) return;
        NextSlice();
    }
}

// Without the lead: a run that falls this far behind the sound has its clock moved up.
uint64_t RealTimeNow() { return Web.sliceClock; }

bool Snapshot(const std::string& path, std::string& error) {
    error = MessageStart() + "no PNG pictures in a browser (" + path + "); korvel on a computer writes them";
    return false;
}

void ShowEnded() {
    Publish();
    EndKeeping();
    Web.ended = true;
    PageShowEnded();
    // The final screen stays, still blinking, with the chip's own fade, until a key.
    while (!Web.keyAfterEnd && !StopRequested()) {
        if (Web.setup.virtualClock) {
            Yield(PausedSleepMs);
            continue;
        }
        if (!Web.paused) RenderSoundUpTo(PaceLimit());
        NextSlice();
    }
}

void Exit(ExitCode code) {
    EndKeeping();
    Web.ended = true;
    PageExit(code.value);
    PageSuspendForever();
    __builtin_unreachable();
}

// The credit lines on screen, for the page's live region (screen readers read the newest).
void LinesChanged(uint64_t time, std::string_view lines, std::string_view newest) {
    const std::string all(lines), line(newest);
    PageLines(static_cast<double>(time), all.c_str(), line.c_str());
}

const HostTable WebHost = {Publish, PaceTo, RealTimeNow, Snapshot, ShowEnded, Exit};
}  // namespace

void StartWebHost(const HostOptions& options, const PageQuery& page) {
    Web.setup.virtualClock = page.virtualClock;
    Web.setup.keepSeconds = std::min(page.keepSeconds, 600.0);
    Web.setup.frameList = page.frameList;
    Web.keepLimit = static_cast<size_t>(Web.setup.keepSeconds * FmSampleRate);
    Web.lastYieldMs = emscripten_get_now();
    StartRun(options, WebHost);
    WatchScreenLines(LinesChanged);
    StartLockStates(Web.setup.lights);
    // This host renders the chip itself, for the page's audio thread.
    HandSoundToDevice();
    Publish();
}

void WebFail(const std::string& message) {
    PageFailed(message.c_str());
    PageSuspendForever();
    __builtin_unreachable();
}

extern "C" {
EMSCRIPTEN_KEEPALIVE void web_configure(int lights) { Web.setup.lights = static_cast<uint8_t>(lights & 7); }

EMSCRIPTEN_KEEPALIVE double web_frames_presented() { return static_cast<double>(Vga.framesPresented); }

EMSCRIPTEN_KEEPALIVE void web_pause(int paused) { Web.paused = paused != 0; }

EMSCRIPTEN_KEEPALIVE void web_quit() { RequestStop(ExitDone); }

EMSCRIPTEN_KEEPALIVE int web_draw() {
    const uint64_t now = Web.setup.virtualClock ? MachineClock() : PlayedClock();
    // The newest display presented by the sound's time (the oldest kept, if none is yet); on
    // virtual time, the newest.
    uint64_t serial = Web.serial;
    while (!Web.setup.virtualClock && serial > 1 && Web.serial - serial + 1 < ShownRing &&
           Web.shown[serial % ShownRing].time > now)
        --serial;
    const DisplayCopy& display = Web.shown[serial % ShownRing].display;
    const bool blink = display.mode == DisplayMode::Text && TextBlinkShown(now);
    if (Web.drawnSerial == serial && Web.drawnBlink == blink) return 0;
    DrawWebPicture(display, now, Web.picture);
    Web.drawnSerial = serial;
    Web.drawnBlink = blink;
    Web.drawnText = display.mode == DisplayMode::Text;
    return 1;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* web_picture() { return Web.picture.rgba.data(); }
EMSCRIPTEN_KEEPALIVE int web_picture_width() { return static_cast<int>(Web.picture.width); }
EMSCRIPTEN_KEEPALIVE int web_picture_height() { return static_cast<int>(Web.picture.height); }
EMSCRIPTEN_KEEPALIVE int web_text_mode() {
    return Web.shown[Web.serial % ShownRing].display.mode == DisplayMode::Text ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int web_picture_text_mode() { return Web.drawnText ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE const uint8_t* web_text_memory() {
    // Each cell holds its character in the low byte: in this little-endian memory, character then attribute.
    return reinterpret_cast<const uint8_t*>(TextConsole.cells);
}

EMSCRIPTEN_KEEPALIVE const int16_t* web_kept_samples() { return Web.kept.data(); }
EMSCRIPTEN_KEEPALIVE int web_kept_sample_count() { return static_cast<int>(Web.kept.size()); }

// Page: a key went down after the show ended (the page asks web_key first).
EMSCRIPTEN_KEEPALIVE void web_key_after_end() {
    if (Web.ended) Web.keyAfterEnd = true;
}
}
