// The window's thread: owns everything SDL draws. It waits for window and key
// events, shows the latest display the program published, draws the lock
// lights in a strip below the picture, and ends the process when the run has
// finished.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/monitor/text_render.h"
#include "machine/outputs/png_file.h"
#include "machine/pc/pc_core.h"
#include "machine/run/run.h"
#include "machine/window/desktop_lights.h"
#include "machine/window/key_input.h"
#include "machine/window/sound_device.h"
#include "machine/window/window_shared.h"

namespace {
constexpr int LightStrip = 16;    // the strip below the picture that holds the three lights
constexpr const char* Title = "KORVEL";
constexpr const char* EndedTitle = "KORVEL - the show has ended: press a key or close the window";

struct WindowView {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* scaled = nullptr;       // the picture at a whole multiple of its size
    uint32_t scaledWidth = 0, scaledHeight = 0;
    uint64_t shownSerial = UINT64_MAX;
    bool screenshotWanted = false;
    ModifierKeys keys;
    uint8_t desktopLights = 0;           // the lock lights as the desktop had them at start
    bool ended = false;
    int connection = -1;                 // the X server's socket, watched between events
};
WindowView View;

// The machine time the picture shows: while the program runs, the time the
// display was published at (so a picture of it is the headless one); after its
// end, real time, so the final screen goes on blinking.
uint64_t ShownTime(uint64_t published) { return View.ended ? SoundOrRealClock() : published; }

// The largest 4:3 rectangle in the middle of the window above the lights' strip.
SDL_Rect PictureRect(int width, int height) {
    const int h = height > LightStrip * 2 ? height - LightStrip : height;
    SDL_Rect r;
    if (width * 3 > h * 4) {
        r.h = h;
        r.w = h * 4 / 3;
    } else {
        r.w = width;
        r.h = width * 3 / 4;
    }
    r.x = (width - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// The picture at a whole-number enlargement near the window's size; the
// renderer smooths it the rest of the way (not at all when it fits exactly).
void UploadPicture(int pictureWidth) {
    static DisplayCopy display;
    uint64_t time;
    {
        std::lock_guard<std::mutex> hold(Shared.lock);
        display = Shared.display;
        time = ShownTime(Shared.time);
        View.shownSerial = Shared.serial;
    }
    uint32_t k = (static_cast<uint32_t>(pictureWidth) + 319) / 320;
    const uint32_t most = display.mode == DisplayMode::Graphics ? 6 : 3;
    if (k < 2) k = 2;
    if (k > most) k = most;
    const ScaledSize size = DisplayPictureSize(display.mode, k);
    if (View.scaled == nullptr || View.scaledWidth != size.width || View.scaledHeight != size.height) {
        if (View.scaled) SDL_DestroyTexture(View.scaled);
        View.scaled = SDL_CreateTexture(View.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        static_cast<int>(size.width), static_cast<int>(size.height));
        SDL_SetTextureScaleMode(View.scaled, SDL_ScaleModeLinear);
        View.scaledWidth = size.width;
        View.scaledHeight = size.height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(View.scaled, nullptr, &pixels, &pitch) != 0) return;
    DrawDisplay(display, time, k, PixelFormat::Xrgb32, static_cast<uint8_t*>(pixels), static_cast<size_t>(pitch));
    SDL_UnlockTexture(View.scaled);
}

void DrawLights(const SDL_Rect& picture, int height) {
    const uint8_t lights = Live.lightsShown.load();
    // Num, Caps, Scroll from left to right, as on the keyboard, below the picture's right edge.
    const bool lit[3] = {(lights & NumLight) != 0, (lights & CapsLight) != 0, (lights & ScrollLight) != 0};
    const int top = height - LightStrip + 5;
    for (int i = 0; i < 3; ++i) {
        SDL_Rect r{picture.x + picture.w - 8 - (3 - i) * 22, top, 16, 6};
        if (lit[i])
            SDL_SetRenderDrawColor(View.renderer, 60, 230, 60, 255);
        else
            SDL_SetRenderDrawColor(View.renderer, 45, 50, 45, 255);
        SDL_RenderFillRect(View.renderer, &r);
    }
}

// The first screenshot name that is not taken yet.
std::string FreeScreenshotName() {
    for (int n = 1;; ++n) {
        const std::string name = "intro-screenshot-" + std::to_string(n) + ".png";
        struct stat info;
        if (stat(name.c_str(), &info) != 0) return name;
    }
}

// Writes what the window shows of the machine's display (the picture, not the lights).
bool SaveScreenshot(const SDL_Rect& picture, std::string name, std::string& error) {
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.w) * picture.h * 3);
    if (SDL_RenderReadPixels(View.renderer, &picture, SDL_PIXELFORMAT_RGB24, rgb.data(), picture.w * 3) != 0) {
        error = std::string("intro: cannot read the window for a screenshot (") + SDL_GetError() + ")";
        return false;
    }
    if (name.empty()) name = FreeScreenshotName();
    if (!WritePng(name, rgb.data(), static_cast<uint32_t>(picture.w), static_cast<uint32_t>(picture.h), error)) return false;
    char* full = realpath(name.c_str(), nullptr);
    std::fprintf(stderr, "intro: wrote %s\n", full ? full : name.c_str());
    std::free(full);
    return true;
}

void CaptureIfAsked(const SDL_Rect& picture) {
    std::lock_guard<std::mutex> hold(Capture.lock);
    if (Capture.path.empty() || View.shownSerial < Capture.serial) return;
    Capture.error.clear();
    Capture.ok = SaveScreenshot(picture, Capture.path, Capture.error);
    Capture.path.clear();
    Capture.done.notify_all();
}

void Render() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(View.renderer, &width, &height);
    const SDL_Rect picture = PictureRect(width, height);
    UploadPicture(picture.w);
    SDL_SetRenderDrawColor(View.renderer, 0, 0, 0, 255);
    SDL_RenderClear(View.renderer);
    SDL_RenderCopy(View.renderer, View.scaled, nullptr, &picture);
    DrawLights(picture, height);
    if (View.screenshotWanted) {
        View.screenshotWanted = false;
        std::string error;
        if (!SaveScreenshot(picture, "", error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    CaptureIfAsked(picture);
    SDL_RenderPresent(View.renderer);
}

void HandleKey(const SDL_KeyboardEvent& event) {
    const bool down = event.type == SDL_KEYDOWN;
    const SDL_Scancode key = event.keysym.scancode;
    const uint16_t mod = event.keysym.mod;
    // The host's own keys never reach the machine.
    if (down && key == SDL_SCANCODE_RETURN && (mod & KMOD_ALT)) {
        if (!event.repeat) {
            const bool full = (SDL_GetWindowFlags(View.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(View.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        return;
    }
    if (down && key == SDL_SCANCODE_F5 && (mod & KMOD_CTRL)) {
        if (!event.repeat) View.screenshotWanted = true;
        return;
    }
    if (HandleMachineKey(View.keys, event) && View.ended) Live.keyAfterEnd.store(true);
}

// The run has finished: the desktop's lights back, sound and window closed, the process ended.
[[noreturn]] void EndProcess(int code) {
    if (Live.options.desktopLights) SetDesktopLockLights(View.window, View.desktopLights);
    CloseSoundDevice();
    if (View.scaled) SDL_DestroyTexture(View.scaled);
    SDL_DestroyRenderer(View.renderer);
    SDL_DestroyWindow(View.window);
    SDL_Quit();
    std::fflush(nullptr);
    std::_Exit(code);
}

// The X server went away: nothing can be drawn, but the run still finishes its files.
int LostDisplay(::Display*) {
    Live.windowGone.store(true);
    std::fprintf(stderr, "intro: the display went away; the run ends\n");
    RequestStop(1);
    // The program's thread finishes the files and ends the process; Xlib must not return here.
    for (int waited = 0; waited < 10000 && Live.exitCode.load() < 0; waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::_Exit(Live.exitCode.load() >= 0 ? Live.exitCode.load() : 1);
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
    const std::string rendererName(reinterpret_cast<const char*>(name));
    return rendererName.find("llvmpipe") != std::string::npos || rendererName.find("softpipe") != std::string::npos ||
           rendererName.find("Software Rasterizer") != std::string::npos;
}

// Up to 20 ms for the display's events or a wake from the program's thread.
void WaitForEvents() {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    pollfd wait[2] = {{Live.wakeRead, POLLIN, 0}, {View.connection, POLLIN, 0}};
    // Without the display's connection to watch (not X11), its events are looked for every 5 ms.
    poll(wait, View.connection >= 0 ? 2 : 1, View.connection >= 0 ? 20 : 5);
    char wakes[64];
    while (read(Live.wakeRead, wakes, sizeof wakes) > 0) {
    }
}

std::string OpenWindow() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        if (!x11 && !wayland) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        // Only the desktop that is there: the others would print errors of their own.
        if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("no display (") + SDL_GetError() + ")";
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr)
        return "no display (only an off-screen video driver)";
    if (driver == "x11") XSetIOErrorHandler(LostDisplay);
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (Live.options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    View.window = SDL_CreateWindow(Title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720 + LightStrip, flags);
    if (View.window == nullptr) return std::string("cannot open a window (") + SDL_GetError() + ")";
    if (driver == "x11") {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(View.window, &info)) View.connection = ConnectionNumber(info.info.x11.display);
    }
    SDL_SetWindowMinimumSize(View.window, 320, 240 + LightStrip);
    View.renderer = SDL_CreateRenderer(View.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (View.renderer != nullptr && RasterizesInSoftware(View.renderer)) {
        // Graphics emulated on the processor would cost far more than the show itself.
        SDL_DestroyRenderer(View.renderer);
        View.renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (View.renderer == nullptr) View.renderer = SDL_CreateRenderer(View.window, -1, SDL_RENDERER_SOFTWARE);
    if (View.renderer == nullptr) return std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return {};
}
}  // namespace

void WindowThreadMain(std::promise<std::string>* started) {
    if (std::string error = OpenWindow(); !error.empty()) {
        if (View.renderer) SDL_DestroyRenderer(View.renderer);
        if (View.window) SDL_DestroyWindow(View.window);
        SDL_Quit();
        started->set_value(error);
        return;
    }
    // The lock states start as the desktop has them, their lights lit.
    const SDL_Keymod mod = SDL_GetModState();
    const uint8_t lights = static_cast<uint8_t>(((mod & KMOD_SCROLL) ? ScrollLight : 0) | ((mod & KMOD_NUM) ? NumLight : 0) |
                                                ((mod & KMOD_CAPS) ? CapsLight : 0));
    View.desktopLights = lights;
    Live.lightsShown.store(lights);
    OpenSoundDevice();
    started->set_value({});

    uint8_t shownLights = 0xFF;
    bool shownBlink = false;
    for (;;) {
        WaitForEvents();
        SDL_Event event;
        bool changed = false;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                if (View.ended) Live.keyAfterEnd.store(true);
                RequestStop(0);
            }
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) HandleKey(event.key);
            if (event.type == SDL_WINDOWEVENT) changed = true;
        }
        if (Live.exitCode.load() >= 0) EndProcess(Live.exitCode.load());
        if (Live.showEnded.load() && !View.ended) {
            View.ended = true;
            SDL_SetWindowTitle(View.window, EndedTitle);
        }
        uint64_t serial, time;
        bool textMode;
        {
            std::lock_guard<std::mutex> hold(Shared.lock);
            serial = Shared.serial;
            textMode = Shared.display.mode == DisplayMode::Text;
            time = ShownTime(Shared.time);
        }
        const bool blink = textMode && TextBlinkShown(time);
        if (Live.options.desktopLights && shownLights != Live.lightsShown.load() &&
            !SetDesktopLockLights(View.window, Live.lightsShown.load()) && shownLights == 0xFF)
            std::fprintf(stderr, "intro: this desktop does not let the keyboard's lights be set\n");
        bool captureWaiting;
        {
            std::lock_guard<std::mutex> hold(Capture.lock);
            captureWaiting = !Capture.path.empty();
        }
        if (serial != View.shownSerial || changed || shownLights != Live.lightsShown.load() || View.screenshotWanted ||
            blink != shownBlink || captureWaiting) {
            shownLights = Live.lightsShown.load();
            shownBlink = blink;
            Render();
        }
    }
}
