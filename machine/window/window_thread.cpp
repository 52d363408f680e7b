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
#include "machine/window/window_icon.h"
#include "machine/window/window_shared.h"

namespace {
constexpr int LightStrip = 16;    // the strip below the picture that holds the three lights
constexpr const char* Title = "KORVEL";
constexpr const char* EndedTitle = "KORVEL - the show has ended: press a key or close the window";
// The longest the window's thread sleeps without a wake-up: everything it
// waits for (a frame, a key, a capture, the end) wakes it sooner.
constexpr int LongestWaitMs = 500;

// The window draws in one of two ways. Without a graphics card it writes the
// picture straight into the window's own pixels (the surface SDL shares with
// the X server) and hands over only the rectangles that changed. With one, a
// renderer puts a texture of the picture on the screen, 1:1.
struct WindowView {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;    // only when drawing through a renderer
    SDL_Texture* texture = nullptr;      // the renderer's picture, at its rectangle's size
    SDL_Surface* surface = nullptr;      // the window's pixels as last drawn into
    void* surfacePixels = nullptr;
    int width = 0, height = 0;           // the window's drawable size as last laid out
    SDL_Rect picture{};                  // where the picture sits in it
    bool laidOut = false;
    // What the picture shows now.
    DisplayCopy shown;
    bool pictureValid = false;
    bool shownBlink = false;
    uint64_t shownSerial = UINT64_MAX;   // the display published last that the picture has taken in
    uint8_t shownLights = 0xFF;
    bool exposed = false;                // the window must be handed over whole
    bool screenshotWanted = false;
    ModifierKeys keys;
    uint8_t desktopLights = 0;           // the lock lights as the desktop had them at start
    bool ended = false;
    int connection = -1;                 // the X server's socket, watched between events
};
WindowView View;
DisplayCopy Latest;                      // the window thread's copy of the published display
uint64_t LatestTime = 0;                 // the machine time it was published at

// The machine time the picture shows: while the program runs, the time the
// display was published at (so a picture of it is the headless one); after its
// end, real time, so the final screen goes on blinking.
uint64_t ShownTime(uint64_t published) { return View.ended ? SoundOrRealClock() : published; }

// The picture rows of the blinking text in each phase, as last drawn: while the
// cells stay the same, the blink turning only copies them back.
struct BlinkRows {
    bool valid = false;
    uint32_t first = 0, end = 0;
    std::vector<uint8_t> pixels;
};
BlinkRows BlinkPhase[2];

void ForgetBlinkRows() { BlinkPhase[0].valid = BlinkPhase[1].valid = false; }

// Copies picture rows [first, end) between the window's pixels and a store, either way.
void CopyPictureRows(uint32_t first, uint32_t end, uint8_t* store, bool intoWindow) {
    const size_t rowBytes = static_cast<size_t>(View.picture.w) * 4;
    for (uint32_t y = first; y < end; ++y) {
        uint8_t* row = static_cast<uint8_t*>(View.surface->pixels) + static_cast<size_t>(View.surface->pitch) * (View.picture.y + y) +
                       static_cast<size_t>(View.picture.x) * 4;
        uint8_t* kept = store + rowBytes * (y - first);
        if (intoWindow)
            std::memcpy(row, kept, rowBytes);
        else
            std::memcpy(kept, row, rowBytes);
    }
}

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

// Num, Caps, Scroll from left to right, as on the keyboard, below the picture's right edge.
SDL_Rect LightRect(int i) { return SDL_Rect{View.picture.x + View.picture.w - 8 - (3 - i) * 22, View.height - LightStrip + 5, 16, 6}; }
SDL_Rect LightsRect() {
    const SDL_Rect first = LightRect(0), last = LightRect(2);
    return SDL_Rect{first.x, first.y, last.x + last.w - first.x, first.h};
}

void DrawLights(uint8_t lights) {
    const bool lit[3] = {(lights & NumLight) != 0, (lights & CapsLight) != 0, (lights & ScrollLight) != 0};
    for (int i = 0; i < 3; ++i) {
        const SDL_Rect r = LightRect(i);
        const Uint8 red = lit[i] ? 60 : 45, green = lit[i] ? 230 : 50, blue = lit[i] ? 60 : 45;
        if (View.renderer != nullptr) {
            SDL_SetRenderDrawColor(View.renderer, red, green, blue, 255);
            SDL_RenderFillRect(View.renderer, &r);
        } else {
            SDL_FillRect(View.surface, &r, SDL_MapRGB(View.surface->format, red, green, blue));
        }
    }
}

// The text rows that differ between what the picture shows and `next`: cells
// changed, or blinking cells when the blink phase has turned.
bool ChangedTextRows(const DisplayCopy& next, bool blink, uint32_t& first, uint32_t& end) {
    first = TextRows;
    end = 0;
    for (uint32_t row = 0; row < TextRows; ++row) {
        bool changed = std::memcmp(View.shown.cells[row], next.cells[row], sizeof next.cells[row]) != 0;
        for (uint32_t column = 0; !changed && blink != View.shownBlink && column < TextColumns; ++column)
            changed = (next.cells[row][column] & 0x8000) != 0;
        if (!changed) continue;
        if (first == TextRows) first = row;
        end = row + 1;
    }
    return end > first;
}

// The picture rows [first, end) that must be drawn anew to show `next`.
bool PictureRowsToDraw(const DisplayCopy& next, bool blink, uint32_t& first, uint32_t& end) {
    const ScaledSize size{static_cast<uint32_t>(View.picture.w), static_cast<uint32_t>(View.picture.h)};
    first = 0;
    end = size.height;
    if (!View.pictureValid || next.mode != View.shown.mode) return true;
    if (next.mode == DisplayMode::Graphics)
        return std::memcmp(next.image, View.shown.image, sizeof next.image) != 0 ||
               std::memcmp(next.palette, View.shown.palette, sizeof next.palette) != 0;
    uint32_t firstText = 0, endText = 0;
    if (!ChangedTextRows(next, blink, firstText, endText)) return false;
    TextRowsInPicture(size, firstText, endText, first, end);
    return end > first;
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
bool SavePicture(std::string name, std::string& error) {
    const SDL_Rect& picture = View.picture;
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.w) * picture.h * 3);
    if (View.renderer != nullptr) {
        if (SDL_RenderReadPixels(View.renderer, &picture, SDL_PIXELFORMAT_RGB24, rgb.data(), picture.w * 3) != 0) {
            error = std::string("intro: cannot read the window for a screenshot (") + SDL_GetError() + ")";
            return false;
        }
    } else {
        // The surface holds b, g, r, x in memory (checked when the window opened).
        for (int y = 0; y < picture.h; ++y) {
            const uint8_t* from = static_cast<const uint8_t*>(View.surface->pixels) + static_cast<size_t>(View.surface->pitch) * (picture.y + y) +
                                  static_cast<size_t>(picture.x) * 4;
            uint8_t* to = rgb.data() + static_cast<size_t>(y) * picture.w * 3;
            for (int x = 0; x < picture.w; ++x, from += 4, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
    }
    if (name.empty()) name = FreeScreenshotName();
    if (!WritePng(name, rgb.data(), static_cast<uint32_t>(picture.w), static_cast<uint32_t>(picture.h), error)) return false;
    char* full = realpath(name.c_str(), nullptr);
    std::fprintf(stderr, "intro: wrote %s\n", full ? full : name.c_str());
    std::free(full);
    return true;
}

// A picture the run asked for, once the window shows the display it was asked at.
void CaptureIfAsked() {
    std::lock_guard<std::mutex> hold(Capture.lock);
    if (Capture.path.empty() || View.shownSerial < Capture.serial) return;
    Capture.error.clear();
    Capture.ok = SavePicture(Capture.path, Capture.error);
    Capture.path.clear();
    Capture.done.notify_all();
}

// The window's size as it is to be drawn; a new size lays everything out again.
void LayOut() {
    int width = 0, height = 0;
    bool newSurface = false;
    if (View.renderer != nullptr) {
        SDL_GetRendererOutputSize(View.renderer, &width, &height);
    } else {
        // SDL makes the surface anew when the window's size changes: its old pixels are gone.
        SDL_Surface* surface = SDL_GetWindowSurface(View.window);
        if (surface == nullptr) return;
        newSurface = surface != View.surface || surface->pixels != View.surfacePixels;
        View.surface = surface;
        View.surfacePixels = surface->pixels;
        width = surface->w;
        height = surface->h;
    }
    if (View.laidOut && !newSurface && width == View.width && height == View.height) return;
    View.laidOut = true;
    View.width = width;
    View.height = height;
    View.picture = PictureRect(width, height);
    View.pictureValid = false;
    View.shownLights = 0xFF;
    View.exposed = true;
    ForgetBlinkRows();
    if (View.renderer != nullptr) {
        if (View.texture) SDL_DestroyTexture(View.texture);
        View.texture = SDL_CreateTexture(View.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, View.picture.w, View.picture.h);
    } else {
        SDL_FillRect(View.surface, nullptr, SDL_MapRGB(View.surface->format, 0, 0, 0));
    }
}

// Brings the window up to date with the latest display, the lights and the
// blink phase, drawing only what changed.
void Update(bool newDisplay) {
    LayOut();
    if (!View.laidOut || (View.renderer == nullptr && View.surface == nullptr)) return;
    if (newDisplay) {
        std::lock_guard<std::mutex> hold(Shared.lock);
        Latest = Shared.display;
        LatestTime = Shared.time;
        View.shownSerial = Shared.serial;
    }
    const uint64_t time = ShownTime(LatestTime);
    const bool blink = Latest.mode == DisplayMode::Text && TextBlinkShown(time);
    const ScaledSize size{static_cast<uint32_t>(View.picture.w), static_cast<uint32_t>(View.picture.h)};
    uint32_t first = 0, end = 0;
    const bool draw = PictureRowsToDraw(Latest, blink, first, end);
    const uint8_t lights = Live.lightsShown.load();
    const bool newLights = lights != View.shownLights;
    if (draw) {
        if (View.renderer != nullptr) {
            void* pixels = nullptr;
            int pitch = 0;
            if (View.texture != nullptr && SDL_LockTexture(View.texture, nullptr, &pixels, &pitch) == 0) {
                DrawDisplayRows(Latest, time, size, first, end, PixelFormat::Xrgb32, static_cast<uint8_t*>(pixels), static_cast<size_t>(pitch));
                SDL_UnlockTexture(View.texture);
            }
        } else {
            const bool onlyBlink = Latest.mode == DisplayMode::Text && View.pictureValid && View.shown.mode == DisplayMode::Text &&
                                   blink != View.shownBlink && std::memcmp(Latest.cells, View.shown.cells, sizeof Latest.cells) == 0;
            if (!onlyBlink) ForgetBlinkRows();
            BlinkRows& kept = BlinkPhase[blink ? 1 : 0];
            if (onlyBlink && kept.valid && kept.first == first && kept.end == end) {
                CopyPictureRows(first, end, kept.pixels.data(), true);
            } else {
                uint8_t* origin = static_cast<uint8_t*>(View.surface->pixels) + static_cast<size_t>(View.surface->pitch) * View.picture.y +
                                  static_cast<size_t>(View.picture.x) * 4;
                DrawDisplayRows(Latest, time, size, first, end, PixelFormat::Xrgb32, origin, static_cast<size_t>(View.surface->pitch));
                if (onlyBlink) {
                    kept.pixels.resize(static_cast<size_t>(View.picture.w) * 4 * (end - first));
                    CopyPictureRows(first, end, kept.pixels.data(), false);
                    kept.first = first;
                    kept.end = end;
                    kept.valid = true;
                }
            }
        }
        View.shown = Latest;
        View.shownBlink = blink;
        View.pictureValid = true;
    }
    if (newLights) {
        View.shownLights = lights;
        if (View.renderer == nullptr) DrawLights(lights);
    }
    if (View.screenshotWanted) {
        View.screenshotWanted = false;
        std::string error;
        if (!SavePicture("", error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (View.renderer != nullptr) {
        if (!draw && !newLights && !View.exposed) return CaptureIfAsked();
        SDL_SetRenderDrawColor(View.renderer, 0, 0, 0, 255);
        SDL_RenderClear(View.renderer);
        SDL_RenderCopy(View.renderer, View.texture, nullptr, &View.picture);
        DrawLights(View.shownLights);
        CaptureIfAsked();
        SDL_RenderPresent(View.renderer);
        View.exposed = false;
        return;
    }
    CaptureIfAsked();
    if (View.exposed) {
        SDL_UpdateWindowSurface(View.window);
        View.exposed = false;
        return;
    }
    SDL_Rect rects[2];
    int count = 0;
    if (draw) rects[count++] = SDL_Rect{View.picture.x, View.picture.y + static_cast<int>(first), View.picture.w, static_cast<int>(end - first)};
    if (newLights) rects[count++] = LightsRect();
    if (count > 0) SDL_UpdateWindowSurfaceRects(View.window, rects, count);
}

// How long the window may sleep: after the show's end until blinking text
// turns (before, each turn comes with a display published), or a while.
int WaitMs() {
    if (!View.ended || Latest.mode != DisplayMode::Text) return LongestWaitMs;
    bool blinking = false;
    for (uint32_t row = 0; row < TextRows && !blinking; ++row)
        for (uint32_t column = 0; column < TextColumns && !blinking; ++column) blinking = (Latest.cells[row][column] & 0x8000) != 0;
    if (!blinking) return LongestWaitMs;
    // The phase turns every 16 frames of the mode's 70 Hz.
    const uint64_t now = SoundOrRealClock();
    const uint64_t turn = (now * ModeRefreshHz / PitHz / 16 + 1) * 16;
    const uint64_t at = (turn * PitHz + ModeRefreshHz - 1) / ModeRefreshHz;
    const uint64_t ms = at > now ? (at - now) * 1000 / PitHz + 1 : 1;
    return ms < LongestWaitMs ? static_cast<int>(ms) : LongestWaitMs;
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
    if (View.texture) SDL_DestroyTexture(View.texture);
    if (View.renderer) SDL_DestroyRenderer(View.renderer);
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

// Whether a graphics card could stand behind an OpenGL renderer, told without
// making one: starting OpenGL on the processor's rasterizer costs a tenth of a
// second and tens of megabytes only to be thrown away. No device for one, or
// an X server that cannot hand a program one (a virtual display), is no card.
bool GraphicsCardPossible(const std::string& driver) {
    bool device = false;
    for (const char* path : {"/dev/dri", "/dev/nvidia0"}) {
        struct stat info;
        device = device || stat(path, &info) == 0;
    }
    if (!device) return false;
    if (driver != "x11") return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(View.window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    int opcode = 0, event = 0, error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
        if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return true;
    return false;
}

// The window's own pixels can be written as b, g, r, x words.
bool SurfaceTakesWords() {
    SDL_Surface* surface = SDL_GetWindowSurface(View.window);
    return surface != nullptr && (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

// Up to `ms` for the display's events or a wake from the program's thread.
void WaitForEvents(int ms) {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    pollfd wait[2] = {{Live.wakeRead, POLLIN, 0}, {View.connection, POLLIN, 0}};
    // Without the display's connection to watch (not X11), its events are looked for every 5 ms.
    poll(wait, View.connection >= 0 ? 2 : 1, View.connection >= 0 ? ms : (ms < 5 ? ms : 5));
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
    SetWindowClass();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("no display (") + SDL_GetError() + ")";
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr)
        return "no display (only an off-screen video driver)";
    if (driver == "x11") XSetIOErrorHandler(LostDisplay);
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (Live.options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    View.window = SDL_CreateWindow(Title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720 + LightStrip, flags);
    if (View.window == nullptr) return std::string("cannot open a window (") + SDL_GetError() + ")";
    SetWindowIcon(View.window);
    if (driver == "x11") {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(View.window, &info)) View.connection = ConnectionNumber(info.info.x11.display);
    }
    SDL_SetWindowMinimumSize(View.window, 320, 240 + LightStrip);
    // A renderer named in SDL_RENDER_DRIVER is taken as asked; otherwise one on a graphics card only.
    const bool named = std::getenv("SDL_RENDER_DRIVER") != nullptr;
    if (named) {
        // Asking for no abilities, so that SDL takes the named one and no other.
        View.renderer = SDL_CreateRenderer(View.window, -1, 0);
    } else if (GraphicsCardPossible(driver)) {
        View.renderer = SDL_CreateRenderer(View.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (View.renderer != nullptr && RasterizesInSoftware(View.renderer)) {
            // Graphics emulated on the processor would cost far more than the show itself.
            SDL_DestroyRenderer(View.renderer);
            View.renderer = nullptr;
        }
    }
    if (View.renderer != nullptr) return {};
    // The window's own pixels, shared with the X server; never a texture behind them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SurfaceTakesWords()) return {};
    View.renderer = SDL_CreateRenderer(View.window, -1, SDL_RENDERER_SOFTWARE);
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

    uint8_t desktopShown = 0xFF;
    for (;;) {
        WaitForEvents(WaitMs());
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                if (View.ended) Live.keyAfterEnd.store(true);
                RequestStop(0);
            }
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) HandleKey(event.key);
            // A new size is found by Update itself; a window uncovered is handed over again.
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) View.exposed = true;
        }
        if (Live.exitCode.load() >= 0) EndProcess(Live.exitCode.load());
        if (Live.showEnded.load() && !View.ended) {
            View.ended = true;
            SDL_SetWindowTitle(View.window, EndedTitle);
        }
        const uint8_t lights = Live.lightsShown.load();
        if (Live.options.desktopLights && desktopShown != lights && !SetDesktopLockLights(View.window, lights) && desktopShown == 0xFF)
            std::fprintf(stderr, "intro: this desktop does not let the keyboard's lights be set\n");
        desktopShown = lights;
        uint64_t serial;
        {
            std::lock_guard<std::mutex> hold(Shared.lock);
            serial = Shared.serial;
        }
        Update(serial != View.shownSerial);
    }
}
