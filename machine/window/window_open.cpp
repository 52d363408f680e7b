// Opening the window: the video driver of the desktop that is there, the
// window, and the way of drawing (the window's own pixels, or a renderer only
// on a graphics card or where SDL_RENDER_DRIVER names one).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "machine/pc/key_bits.h"
#include "machine/window/screensaver.h"
#include "machine/window/window_icon.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_view.h"

WindowView View;

namespace {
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

// The desktop's video driver; an empty string, or why there is no display.
std::string StartVideo() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SetSaverVideoHints(Live.options);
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
    return {};
}

// A renderer named in SDL_RENDER_DRIVER is taken as asked; otherwise one on a
// graphics card only, and never in a window handed over, whose visual may not take OpenGL.
void ChooseRenderer(const std::string& driver) {
    if (std::getenv("SDL_RENDER_DRIVER") != nullptr) {
        // Asking for no abilities, so that SDL takes the named one and no other.
        View.renderer = SDL_CreateRenderer(View.window, -1, 0);
    } else if ((SDL_GetWindowFlags(View.window) & SDL_WINDOW_FOREIGN) == 0 && GraphicsCardPossible(driver)) {
        View.renderer = SDL_CreateRenderer(View.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (View.renderer != nullptr && RasterizesInSoftware(View.renderer)) {
            // Graphics emulated on the processor would cost far more than the show itself.
            SDL_DestroyRenderer(View.renderer);
            View.renderer = nullptr;
        }
    }
}
// The window's own pixels where they take b, g, r, x words, else a renderer; an empty string, or what failed.
std::string ChooseWayOfDrawing(const std::string& driver) {
    ChooseRenderer(driver);
    if (View.renderer != nullptr) return {};
    // The window's own pixels, shared with the X server; never a texture behind them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SurfaceTakesWords()) return {};
    View.renderer = SDL_CreateRenderer(View.window, -1, SDL_RENDERER_SOFTWARE);
    if (View.renderer == nullptr) return std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return {};
}
}  // namespace

std::string OpenWindow() {
    if (std::string error = StartVideo(); !error.empty()) return error;
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "x11") WatchXErrors();
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (Live.options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    std::string handedOver;
    View.window = OpenHandedOverWindow(Live.options, handedOver);
    if (!handedOver.empty()) return handedOver;
    const bool own = View.window == nullptr;
    if (own) View.window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720 + LightStrip, flags);
    if (View.window == nullptr) return std::string("cannot open a window (") + SDL_GetError() + ")";
    if (own) SDL_SetWindowMinimumSize(View.window, 320, 240 + LightStrip);
    if (std::string error = ChooseWayOfDrawing(driver); !error.empty()) return error;
    if (own) SetWindowIcon(View.window);
    // Only now: a renderer may have made the X window anew.
    if (driver == "x11") {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(View.window, &info)) {
            View.connection = ConnectionNumber(info.info.x11.display);
            View.xWindow = info.info.x11.window;
        }
    }
    return {};
}

void CloseWindow() {
    ::Display* display = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (View.window != nullptr && SDL_GetWindowWMInfo(View.window, &info) && info.subsystem == SDL_SYSWM_X11) display = info.info.x11.display;
    if (View.texture) SDL_DestroyTexture(View.texture);
    if (View.renderer) SDL_DestroyRenderer(View.renderer);
    if (View.window) SDL_DestroyWindow(View.window);
    // The server's answers to these come in now, to this program's handler: SDL_Quit
    // gives Xlib its own back, which would end the process on one.
    if (display != nullptr) XSync(display, False);
    View.texture = nullptr;
    View.renderer = nullptr;
    View.window = nullptr;
    SDL_Quit();
}

uint8_t DesktopLockLights() {
    const SDL_Keymod mod = SDL_GetModState();
    return static_cast<uint8_t>(((mod & KMOD_SCROLL) ? ScrollLight : 0) | ((mod & KMOD_NUM) ? NumLight : 0) |
                                ((mod & KMOD_CAPS) ? CapsLight : 0));
}
