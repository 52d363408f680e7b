#include "machine/window/live_host.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/outputs/audio_out.h"
#include "machine/window/desktop_lights.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/window/pc_keymap.h"
#include "machine/monitor/picture_scale.h"
#include "machine/monitor/text_render.h"
#include "machine/outputs/png_file.h"

namespace {
using Clock = std::chrono::steady_clock;

// What the window shows, handed over from the machine's thread.
struct SharedDisplay {
    std::mutex lock;
    DisplayMode mode = DisplayMode::Text;
    uint8_t image[ScreenBytes] = {};
    uint8_t palette[256 * 3] = {};
    uint16_t cells[TextRows][TextColumns] = {};
    uint64_t serial = 0;
};

// Keystrokes from the window, taken into the machine's typeahead at its next pace point.
struct KeyInbox {
    std::mutex lock;
    std::vector<PcKey> keys;
};

struct LiveState {
    bool active = false;
    HostOptions options;
    std::atomic<int64_t> startNs{0};  // the steady clock's reading at machine time 0
    std::thread ui;
    std::mutex startLock;
    std::condition_variable started;
    int startState = 0;               // 1 running, -1 failed
    std::string startError;
    std::atomic<int> quitCode{-1};    // the window asked the process to end with this code
    std::atomic<int> exitCode{-1};    // the program ended with this code
    std::atomic<bool> machineStopped{false};
};

// A picture of the window at a frame the run asked for.
struct CaptureRequest {
    std::mutex lock;
    std::condition_variable done;
    std::string path;      // empty: nothing asked
    uint64_t serial = 0;   // the display the picture must show
    bool ok = false;
};

// The sound device: its callback renders the FM chip, and its playing position is the clock.
struct LiveAudio {
    SDL_AudioDeviceID device = 0;
    std::atomic<bool> active{false};
    std::vector<int16_t> scratch;                  // the callback's own
    std::atomic<uint64_t> playedAtCallback{0};     // machine time of the samples played, at the last callback
    std::atomic<int64_t> callbackNs{0};            // when that callback ran, on the steady clock
    uint64_t chunkCycles = 0;
    std::atomic<bool> fadeWanted{false};
    std::atomic<bool> faded{false};
    uint32_t fadeLeft = 0;
};

// The machine may run this far ahead of the sound being played: more than one
// callback's worth, so every write is queued before its samples are rendered.
constexpr uint64_t AudioLeadCycles = 25 * PitHz / 1000;
constexpr uint32_t FadeSamples = 400;

SharedDisplay Display;
KeyInbox Inbox;
LiveAudio Audio;
CaptureRequest Capture;
std::atomic<uint8_t> LightsShown{0};  // the machine's lock lights, as the window shows them
LiveState Live;
std::atomic<int> PendingSignal{0};

void OnSignal(int signal) { PendingSignal.store(signal); }

[[noreturn]] void BlockForever() {
    std::mutex m;
    std::unique_lock<std::mutex> hold(m);
    std::condition_variable never;
    for (;;) never.wait(hold);
}

// The machine thread's answer to a window that closed: stop running, keep the files whole.
void StopMachineIfAsked() {
    if (Live.quitCode.load() < 0) return;
    UnhookTimerTick();
    Live.machineStopped.store(true);
    BlockForever();
}

void TakeInKeys() {
    LightsShown.store(KeyboardLights());
    std::vector<PcKey> keys;
    {
        std::lock_guard<std::mutex> hold(Inbox.lock);
        keys.swap(Inbox.keys);
    }
    for (const PcKey& key : keys) PushKeystroke(key.scanCode, key.character);
}

// ---- The window's thread ----

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* scaled = nullptr;       // the picture at a whole multiple of its size
    uint32_t scaledWidth = 0, scaledHeight = 0;
    uint64_t shownSerial = UINT64_MAX;
    bool screenshotWanted = false;
    int screenshots = 0;
    bool leftCtrl = false, rightCtrl = false, leftAlt = false, rightAlt = false;
    uint8_t desktopLights = 0;           // the lock lights as the desktop had them at start
};

void Fail(Window& w, const std::string& what) {
    {
        std::lock_guard<std::mutex> hold(Live.startLock);
        Live.startState = -1;
        Live.startError = what;
    }
    Live.started.notify_all();
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    SDL_Quit();
}

// The largest 4:3 rectangle in the middle of the window.
SDL_Rect PictureRect(int width, int height) {
    SDL_Rect r;
    if (width * 3 > height * 4) {
        r.h = height;
        r.w = height * 4 / 3;
    } else {
        r.w = width;
        r.h = width * 3 / 4;
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

// The picture at a whole-number enlargement near the window's size; the
// renderer smooths it the rest of the way (not at all when it fits exactly).
void UploadPicture(Window& w, int pictureWidth) {
    static uint8_t rgb[720 * 400 * 3];
    static uint8_t image[ScreenBytes];
    static uint8_t palette[256 * 3];
    bool graphics;
    {
        std::lock_guard<std::mutex> hold(Display.lock);
        graphics = Display.mode == DisplayMode::Graphics;
        if (graphics) {
            std::memcpy(image, Display.image, sizeof image);
            std::memcpy(palette, Display.palette, sizeof palette);
        } else {
            TextCellsToRgb(Display.cells, LiveClockNow(), rgb);
        }
        w.shownSerial = Display.serial;
    }
    const uint32_t sourceWidth = graphics ? 320 : 720;
    uint32_t k = (static_cast<uint32_t>(pictureWidth) + sourceWidth - 1) / sourceWidth;
    const uint32_t most = graphics ? 6 : 3;
    if (k < 1) k = 1;
    if (k > most) k = most;
    const ScaledSize size = ScaledPictureSize(sourceWidth, k);
    if (w.scaled == nullptr || w.scaledWidth != size.width || w.scaledHeight != size.height) {
        if (w.scaled) SDL_DestroyTexture(w.scaled);
        w.scaled = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     static_cast<int>(size.width), static_cast<int>(size.height));
        SDL_SetTextureScaleMode(w.scaled, SDL_ScaleModeLinear);
        w.scaledWidth = size.width;
        w.scaledHeight = size.height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.scaled, nullptr, &pixels, &pitch) != 0) return;
    if (graphics)
        ScaleGraphicsForWindow(image, palette, k, static_cast<uint8_t*>(pixels), static_cast<size_t>(pitch));
    else
        ScalePictureForWindow(rgb, 720, 400, k, static_cast<uint8_t*>(pixels), static_cast<size_t>(pitch));
    SDL_UnlockTexture(w.scaled);
}

void DrawLights(Window& w, int width, int height) {
    const uint8_t lights = LightsShown.load();
    // Num, Caps, Scroll from left to right, as on the keyboard.
    const bool lit[3] = {(lights & 2) != 0, (lights & 4) != 0, (lights & 1) != 0};
    for (int i = 0; i < 3; ++i) {
        SDL_Rect r{width - 8 - (3 - i) * 22, height - 14, 16, 6};
        if (lit[i])
            SDL_SetRenderDrawColor(w.renderer, 60, 230, 60, 255);
        else
            SDL_SetRenderDrawColor(w.renderer, 45, 50, 45, 255);
        SDL_RenderFillRect(w.renderer, &r);
    }
}

// Writes what the window shows; an empty name picks the next free screenshot name.
bool SaveScreenshot(Window& w, int width, int height, std::string name) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    if (SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) != 0) {
        std::fprintf(stderr, "intro: cannot read the window for a screenshot (%s)\n", SDL_GetError());
        return false;
    }
    if (name.empty()) name = "intro-screenshot-" + std::to_string(++w.screenshots) + ".png";
    if (!WritePng(name.c_str(), rgb.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height))) return false;
    char* full = realpath(name.c_str(), nullptr);
    std::fprintf(stderr, "intro: wrote %s\n", full ? full : name.c_str());
    std::free(full);
    return true;
}

void CaptureIfAsked(Window& w, int width, int height) {
    std::lock_guard<std::mutex> hold(Capture.lock);
    if (Capture.path.empty() || w.shownSerial < Capture.serial) return;
    Capture.ok = SaveScreenshot(w, width, height, Capture.path);
    Capture.path.clear();
    Capture.done.notify_all();
}

void Render(Window& w) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(w.renderer, &width, &height);
    const SDL_Rect picture = PictureRect(width, height);
    UploadPicture(w, picture.w);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.scaled, nullptr, &picture);
    DrawLights(w, width, height);
    if (w.screenshotWanted) {
        w.screenshotWanted = false;
        SaveScreenshot(w, width, height, "");
    }
    CaptureIfAsked(w, width, height);
    SDL_RenderPresent(w.renderer);
}

void ToggleFlag(uint8_t bit) {
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    KeyFlags().fetch_xor(mask);
}

void HandleKey(Window& w, const SDL_KeyboardEvent& event) {
    const bool down = event.type == SDL_KEYDOWN;
    const SDL_Scancode key = event.keysym.scancode;
    const uint16_t mod = event.keysym.mod;
    // The host's own keys never reach the machine.
    if (down && key == SDL_SCANCODE_RETURN && (mod & KMOD_ALT)) {
        if (!event.repeat) {
            const bool full = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        return;
    }
    if (down && key == SDL_SCANCODE_F5 && (mod & KMOD_CTRL)) {
        if (!event.repeat) w.screenshotWanted = true;
        return;
    }
    switch (key) {
        case SDL_SCANCODE_LSHIFT: SetKeyFlagBit(LeftShiftBit, down); return;
        case SDL_SCANCODE_RSHIFT: SetKeyFlagBit(RightShiftBit, down); return;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            (key == SDL_SCANCODE_LCTRL ? w.leftCtrl : w.rightCtrl) = down;
            SetKeyFlagBit(LeftCtrlBit, w.leftCtrl);
            SetKeyFlagBit(CtrlBit, w.leftCtrl || w.rightCtrl);
            return;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            (key == SDL_SCANCODE_LALT ? w.leftAlt : w.rightAlt) = down;
            SetKeyFlagBit(LeftAltBit, w.leftAlt);
            SetKeyFlagBit(AltBit, w.leftAlt || w.rightAlt);
            return;
        case SDL_SCANCODE_CAPSLOCK:
            if (down && !event.repeat) ToggleFlag(CapsLockBit);
            SetKeyFlagBit(CapsHeldBit, down);
            return;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            if (down && !event.repeat) ToggleFlag(NumLockBit);
            SetKeyFlagBit(NumHeldBit, down);
            return;
        case SDL_SCANCODE_SCROLLLOCK:
            if (down && !event.repeat) ToggleFlag(ScrollLockBit);
            SetKeyFlagBit(ScrollHeldBit, down);
            return;
        case SDL_SCANCODE_INSERT:
            if (down && !event.repeat) ToggleFlag(InsertBit);
            SetKeyFlagBit(InsertHeldBit, down);
            break;  // Insert is also a keystroke
        default: break;
    }
    if (!down) return;
    const PcKey stroke = KeystrokeFor(key, KeyFlags().load());
    if (stroke.scanCode == 0) return;
    std::lock_guard<std::mutex> hold(Inbox.lock);
    if (Inbox.keys.size() < 64) Inbox.keys.push_back(stroke);
}

int64_t SteadyNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void AudioCallback(void*, Uint8* stream, int length) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const size_t count = static_cast<size_t>(length) / 2;
    Audio.scratch.clear();
    const uint64_t before = FmSamplesRendered();
    RenderFmAudio((before + count) * TimerCyclesPerFmSample, Audio.scratch);
    const size_t got = Audio.scratch.size() < count ? Audio.scratch.size() : count;
    std::memcpy(out, Audio.scratch.data(), got * 2);
    std::memset(out + got, 0, (count - got) * 2);
    KeepDeviceAudio(out, got);
    // Closing: down to silence over a few milliseconds, so the speaker does not click.
    if (Audio.fadeWanted.load()) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = static_cast<int16_t>(static_cast<int32_t>(out[i]) * static_cast<int32_t>(Audio.fadeLeft) / static_cast<int32_t>(FadeSamples));
            if (Audio.fadeLeft > 0) --Audio.fadeLeft;
        }
        if (Audio.fadeLeft == 0) Audio.faded.store(true);
    }
    Audio.playedAtCallback.store(before * TimerCyclesPerFmSample);
    Audio.callbackNs.store(SteadyNs());
}

// The sound library prints its own errors for a machine without a sound card;
// the one line below says it instead.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    const auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(SilentAlsaError);
}

void OpenAudio() {
    auto silent = [](const std::string& why) {
        std::fprintf(stderr, "intro: no sound (%s); the show runs silently\n", why.c_str());
    };
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
    const std::string driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    // The disk driver writes the sound to a file; only when asked for by name.
    if (driver == "dummy" || (driver == "disk" && (asked == nullptr || std::string(asked) != "disk"))) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent("no audio device");
    }
    SDL_AudioSpec want = {};
    want.freq = FmSampleRate;  // the chip's own rate; the device converts if it must
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = AudioCallback;
    SDL_AudioSpec have = {};
    Audio.scratch.reserve(8192);
    Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (Audio.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent(SDL_GetError());
    }
    Audio.chunkCycles = static_cast<uint64_t>(have.samples) * TimerCyclesPerFmSample;
    Audio.fadeLeft = FadeSamples;
    Audio.callbackNs.store(SteadyNs());
    HandAudioToDevice();
    Audio.active.store(true);
    SDL_PauseAudioDevice(Audio.device, 0);
}

void CloseAudio() {
    if (!Audio.active.load()) return;
    Audio.fadeWanted.store(true);
    const auto deadline = Clock::now() + std::chrono::milliseconds(60);
    while (!Audio.faded.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SDL_CloseAudioDevice(Audio.device);
}

// The program ended (the lights as it left them) or was stopped (the desktop's own again).
[[noreturn]] void EndProcess(Window& w, int code, bool programEnded) {
    // Give the machine's thread a moment to stop where it is.
    const auto deadline = Clock::now() + std::chrono::milliseconds(100);
    while (!Live.machineStopped.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (Live.options.desktopLights) SetDesktopLockLights(w.window, programEnded ? LightsShown.load() : w.desktopLights);
    CloseAudio();
    if (w.scaled) SDL_DestroyTexture(w.scaled);
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    std::fflush(nullptr);
    std::_Exit(code);
}

// True for an OpenGL renderer that a software rasterizer stands behind (no graphics card).
bool RasterizesInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (name == nullptr) return false;
    const std::string renderer_name(reinterpret_cast<const char*>(name));
    return renderer_name.find("llvmpipe") != std::string::npos || renderer_name.find("softpipe") != std::string::npos ||
           renderer_name.find("Software Rasterizer") != std::string::npos;
}

void UiMain() {
    Window w;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        if (!x11 && !wayland) return Fail(w, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        // Only the desktop that is there: the others would print errors of their own.
        if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(w, std::string("no display (") + SDL_GetError() + ")");
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr)
        return Fail(w, "no display (only an off-screen video driver)");
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (Live.options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    w.window = SDL_CreateWindow("KORVEL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
    if (w.window == nullptr) return Fail(w, std::string("cannot open a window (") + SDL_GetError() + ")");
    SDL_SetWindowMinimumSize(w.window, 320, 240);
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (w.renderer != nullptr && RasterizesInSoftware(w.renderer)) {
        // Graphics emulated on the processor would cost far more than the show itself.
        SDL_DestroyRenderer(w.renderer);
        w.renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (w.renderer == nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (w.renderer == nullptr) return Fail(w, std::string("cannot draw in the window (") + SDL_GetError() + ")");

    // The lock states start as the desktop has them.
    const SDL_Keymod mod = SDL_GetModState();
    SetKeyFlagBit(NumLockBit, (mod & KMOD_NUM) != 0);
    SetKeyFlagBit(CapsLockBit, (mod & KMOD_CAPS) != 0);
    SetKeyFlagBit(ScrollLockBit, (mod & KMOD_SCROLL) != 0);
    Keyboard.lights = static_cast<uint8_t>(((mod & KMOD_SCROLL) ? 1 : 0) | ((mod & KMOD_NUM) ? 2 : 0) | ((mod & KMOD_CAPS) ? 4 : 0));
    LightsShown.store(Keyboard.lights);
    w.desktopLights = Keyboard.lights;

    OpenAudio();
    {
        std::lock_guard<std::mutex> hold(Live.startLock);
        Live.startState = 1;
    }
    Live.started.notify_all();

    uint8_t shownLights = 0xFF;
    bool shownBlink = false;
    for (;;) {
        SDL_Event event;
        bool changed = false;
        if (SDL_WaitEventTimeout(&event, 4)) {
            do {
                if (event.type == SDL_QUIT) Live.quitCode.store(0);
                if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) HandleKey(w, event.key);
                if (event.type == SDL_WINDOWEVENT) changed = true;
            } while (SDL_PollEvent(&event));
        }
        if (const int signal = PendingSignal.load(); signal != 0) Live.quitCode.store(128 + signal);
        if (Live.quitCode.load() >= 0) EndProcess(w, Live.quitCode.load(), false);
        if (Live.exitCode.load() >= 0) EndProcess(w, Live.exitCode.load(), true);
        uint64_t serial;
        {
            std::lock_guard<std::mutex> hold(Display.lock);
            serial = Display.serial;
        }
        bool textMode, blink;
        {
            std::lock_guard<std::mutex> hold(Display.lock);
            textMode = Display.mode == DisplayMode::Text;
        }
        blink = textMode && TextBlinkShown(LiveClockNow());
        if (Live.options.desktopLights && shownLights != LightsShown.load() &&
            !SetDesktopLockLights(w.window, LightsShown.load()) && shownLights == 0xFF)
            std::fprintf(stderr, "intro: this desktop does not let the keyboard's lights be set\n");
        if (serial != w.shownSerial || changed || shownLights != LightsShown.load() || w.screenshotWanted ||
            blink != shownBlink) {
            shownLights = LightsShown.load();
            shownBlink = blink;
            Render(w);
        }
    }
}
}  // namespace

bool LiveHostActive() { return Live.active; }

void StartLiveHost(const HostOptions& options) {
    Live.options = options;
    Live.active = true;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    Live.startNs.store(SteadyNs());
    Live.ui = std::thread(UiMain);
    std::unique_lock<std::mutex> hold(Live.startLock);
    Live.started.wait(hold, [] { return Live.startState != 0; });
    if (Live.startState < 0) {
        hold.unlock();
        Live.ui.join();
        std::fprintf(stderr, "intro: %s; use --headless to run without a window\n", Live.startError.c_str());
        std::exit(1);
    }
    LivePublishDisplay();
}

void LivePublishDisplay() {
    LightsShown.store(KeyboardLights());
    std::lock_guard<std::mutex> hold(Display.lock);
    Display.mode = Vga.mode;
    std::memcpy(Display.image, Vga.image, sizeof Display.image);
    std::memcpy(Display.palette, Vga.palette, sizeof Display.palette);
    std::memcpy(Display.cells, TextConsole.cells, sizeof Display.cells);
    ++Display.serial;
}

void LivePublishFrame() {
    LivePublishDisplay();
    TakeInKeys();
    StopMachineIfAsked();
}

uint64_t LiveClockNow() {
    if (Audio.active.load()) {
        // The sound device's clock: what it has played, and the time since, up to one callback.
        uint64_t since = static_cast<uint64_t>(SteadyNs() - Audio.callbackNs.load()) * PitHz / 1000000000ull;
        if (since > Audio.chunkCycles) since = Audio.chunkCycles;
        return Audio.playedAtCallback.load() + since + AudioLeadCycles;
    }
    const int64_t elapsed = SteadyNs() - Live.startNs.load();
    return static_cast<uint64_t>(elapsed) * PitHz / 1000000000ull;
}

void LivePaceTo(uint64_t machineTime) {
    for (;;) {
        TakeInKeys();
        StopMachineIfAsked();
        const uint64_t now = LiveClockNow();
        if (now >= machineTime) {
            // Far behind (a slow machine, a stopped process): do not rush to catch up.
            if (!Audio.active.load() && now - machineTime > PitHz / 10)
                Live.startNs.fetch_add(static_cast<int64_t>((now - machineTime) * 1000000000ull / PitHz));
            return;
        }
        const uint64_t waitNs = (machineTime - now) * 1000000000ull / PitHz;
        std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs < 5000000 ? waitNs : 5000000));
    }
}

void LiveExit(uint8_t code) {
    Live.exitCode.store(code);
    Live.machineStopped.store(true);
    BlockForever();
}

bool LiveCaptureWindow(const std::string& path) {
    std::unique_lock<std::mutex> hold(Capture.lock);
    {
        std::lock_guard<std::mutex> display(Display.lock);
        Capture.serial = Display.serial;
    }
    Capture.path = path;
    Capture.ok = false;
    Capture.done.wait(hold, [] { return Capture.path.empty() || Live.quitCode.load() >= 0; });
    return Capture.ok;
}
