// Opening the window: the video driver of the desktop that is there, the
// window, and the way of drawing (the window's own pixels, or a renderer only
// on a graphics card or where SDL_RENDER_DRIVER names one).
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/outputs/message_name.h"
#include "machine/pc/key_bits.h"
#include "machine/platform/devices.h"
#include "machine/window/screensaver.h"
#include "machine/window/window_first_size.h"
#include "machine/window/window_icon.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_titles.h"
#include "machine/window/window_view.h"
#include "machine/window/x_display.h"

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
    if (!GraphicsCardMayExist()) return false;
    return driver != "x11" || XServerHandsOutCard(View.window);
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
    if (std::string missing = ChooseVideoDriver(); !missing.empty()) return missing;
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
    // The window's own pixels, shared with the X server; never a texture behind
    // them. Asked for first: SDL's software renderer draws into those pixels too,
    // and without this they would be a texture of OpenGL on the processor.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ChooseRenderer(driver);
    if (View.renderer != nullptr) return {};
    if (SurfaceTakesWords()) return {};
    View.renderer = SDL_CreateRenderer(View.window, -1, SDL_RENDERER_SOFTWARE);
    if (View.renderer == nullptr) return std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return {};
}
// A first size larger than the screen's usable area (its title bar off the
// top) is reduced to fit, in one line.
void FitTheScreen(int& width, int& height, int strip) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    const FirstWindowSize fit = FitFirstWindow(width, height, usable.w, usable.h, strip);
    if (!fit.reduced) return;
    const HostOptions& o = Live.options;
    const std::string asked = o.windowWidth != 0 ? "--window-size " + std::to_string(width) + "x" + std::to_string(height)
                              : o.windowScale != 0 ? "--scale " + std::to_string(o.windowScale)
                                                   : std::to_string(width) + "x" + std::to_string(height);
    const std::string given = std::to_string(fit.width) + "x" + std::to_string(fit.height) +
                              (fit.scale != 0 ? " (--scale " + std::to_string(fit.scale) + ")" : "");
    std::fprintf(stderr, "%s: the window opens at %s: %s is larger than the screen's usable %dx%d\n", MessageName(), given.c_str(),
                 asked.c_str(), usable.w, usable.h);
    width = fit.width;
    height = fit.height;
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
    // --window-size, or --scale's picture with the lights' strip, or three times the mode in 4:3.
    const HostOptions& o = Live.options;
    const int scale = o.windowScale != 0 ? static_cast<int>(o.windowScale) : FirstScale;
    // A screensaver has no lights' strip.
    const int strip = o.screensaver ? 0 : LightStrip;
    int width = o.windowWidth != 0 ? static_cast<int>(o.windowWidth) : PictureWidth * scale;
    int height = o.windowHeight != 0 ? static_cast<int>(o.windowHeight) : PictureHeight * scale + strip;
    if (own) FitTheScreen(width, height, strip);
    if (own) View.window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (View.window == nullptr) return std::string("cannot open a window (") + SDL_GetError() + ")";
    if (own) SDL_SetWindowMinimumSize(View.window, MinWindowWidth, MinWindowHeight);
    if (std::string error = ChooseWayOfDrawing(driver); !error.empty()) return error;
    if (own) SetWindowIcon(View.window);
    // Only now: a renderer may have made the X window anew.
    if (driver == "x11") WatchXWindow(View.window);
    return {};
}

void CloseWindow() {
    // The server's answers to these come in at the end, to this program's handler: SDL_Quit
    // gives Xlib its own back, which would end the process on one.
    void* display = XDisplayToSync(View.window);
    if (View.texture) SDL_DestroyTexture(View.texture);
    if (View.renderer) SDL_DestroyRenderer(View.renderer);
    if (View.window) SDL_DestroyWindow(View.window);
    SyncX(display);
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
