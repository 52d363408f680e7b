// The web host's side of the run: the host table, the sound handed to the
// page's audio thread, the display kept for the page's next animation frame.
#include "machine/web/web_host.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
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
#include "machine/web/web_picture.h"

// The page's side, in page/intro_page.js (Module.page).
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
// The program waits here for good: the page starts a new machine to play again.
EM_ASYNC_JS(void, PageSuspendForever, (), { await new Promise(() => {}); });

namespace {
// The machine runs this far ahead of the sound being played: the samples of a
// frame reach the audio thread well before they are due, even when the page
// is busy for a moment.
constexpr uint64_t LeadCycles = 50 * PitHz / 1000;
// The page gets the main thread back at least this often, however busy the program is.
constexpr double YieldMs = 12;
// The longest sleep of a pace point: keys and a stop are looked at this often.
constexpr double LongestSleepMs = 20;

struct WebHostState {
    WebSetup setup;
    DisplayCopy shown;              // what the next animation frame draws
    uint64_t serial = 0;            // counts the displays published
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
};
WebHostState Web;

// The machine time that real time has reached: the sound's played position.
uint64_t PlayedClock() {
    if (Web.setup.virtualClock) return 0;
    const double t = PageClock();
    return t > 0 ? static_cast<uint64_t>(t) : 0;
}

// The machine may go this far: the played position and the lead; nothing before the sound begins.
uint64_t PaceLimit() {
    if (PageClock() < 0) return 0;
    return PlayedClock() + LeadCycles;
}

void Yield(double ms) {
    emscripten_sleep(static_cast<unsigned>(ms));
    Web.lastYieldMs = emscripten_get_now();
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
    if (!Web.setup.virtualClock) PageSound(Web.rendered.data(), static_cast<int>(Web.rendered.size()), static_cast<double>(first));
}

// The run's files are finished: what is rendered from here on is the chip's own fade, not the run's.
void EndKeeping() {
    RenderSoundUpTo(MachineClock());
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
    if (Vga.framesPresented != Web.framesReported) {
        Web.framesReported = Vga.framesPresented;
        PageFrame(static_cast<double>(Vga.framesPresented), ImageCrc(Vga.image), static_cast<double>(MachineClock()));
    }
    CopyDisplay(Web.shown);
    ++Web.serial;
}

void PaceTo(uint64_t machineTime) {
    // No write can come stamped before the next tick or the present moment.
    RenderSoundUpTo(std::min(MachineClock(), NextTickTime()));
    if (Web.setup.virtualClock) {
        TakeInKeys();
        YieldIfLong();
        return;
    }
    for (;;) {
        TakeInKeys();
        if (StopRequested()) return;
        const uint64_t now = PaceLimit();
        if (now >= machineTime) break;
        const double waitMs = static_cast<double>(machineTime - now) * 1000.0 / PitHz;
        Yield(std::min(waitMs, LongestSleepMs));
    }
    // A machine that is behind real time still lets the page draw and take keys.
    YieldIfLong();
}

// Without the lead: a run that falls this far behind the sound has its clock moved up.
uint64_t RealTimeNow() { return PlayedClock(); }

bool Snapshot(const std::string& path, std::string& error) {
    error = MessageStart() + "no PNG pictures in a browser (" + path + "); the native build writes them";
    return false;
}

void ShowEnded() {
    Publish();
    EndKeeping();
    Web.ended = true;
    PageShowEnded();
    // The final screen stays, still blinking, with the chip's own fade, until a key.
    while (!Web.keyAfterEnd && !StopRequested()) {
        if (!Web.setup.virtualClock) RenderSoundUpTo(PaceLimit());
        Yield(LongestSleepMs);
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

void StartWebHost(const HostOptions& options) {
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
EMSCRIPTEN_KEEPALIVE void web_configure(int virtualClock, double keepSeconds, int lights) {
    Web.setup.virtualClock = virtualClock != 0;
    Web.setup.lights = static_cast<uint8_t>(lights & 7);
    Web.setup.keepSeconds = keepSeconds > 0 ? std::min(keepSeconds, 600.0) : 0;
}

EMSCRIPTEN_KEEPALIVE int web_draw() {
    const bool text = Web.shown.mode == DisplayMode::Text;
    const uint64_t now = Web.setup.virtualClock ? MachineClock() : PlayedClock();
    const bool blink = text && TextBlinkShown(now);
    if (Web.drawnSerial == Web.serial && Web.drawnBlink == blink) return 0;
    DrawWebPicture(Web.shown, now, Web.picture);
    Web.drawnSerial = Web.serial;
    Web.drawnBlink = blink;
    return 1;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* web_picture() { return Web.picture.rgba.data(); }
EMSCRIPTEN_KEEPALIVE int web_picture_width() { return static_cast<int>(Web.picture.width); }
EMSCRIPTEN_KEEPALIVE int web_picture_height() { return static_cast<int>(Web.picture.height); }
EMSCRIPTEN_KEEPALIVE int web_text_mode() { return Web.shown.mode == DisplayMode::Text ? 1 : 0; }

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
