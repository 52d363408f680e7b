/*
 * Answers questions about the desktop and an X11 window by taking Xlib's handles out of SDL's
 * window. The window functions first check that SDL runs on X11 and otherwise give a neutral
 * answer or do nothing. ChooseVideoDriver needs no window and reads only the environment.
 */
#include "machine/window/x_display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

#include "machine/window/window_view.h"

namespace {
::Display* XDisplayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads this version before filling info, so it must be set first.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}
}  // namespace

std::string ChooseVideoDriver() {
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    // A driver already named in the environment stands, even with no display set.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        if (!x11 && !wayland) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        // Only the desktop that is there: the others would print errors of their own.
        if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    }
    return {};
}

bool XServerHandsOutCard(SDL_Window* window) {
    ::Display* display = XDisplayOf(window);
    // Without an X11 display, as on Wayland, the answer is yes.
    if (display == nullptr) return true;
    int opcode = 0, event = 0, error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
        if (XQueryExtension(display, extension, &opcode, &event, &error)) return true;
    return false;
}

bool ShownWindowSize(SDL_Window* window, int& width, int& height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XWindowAttributes attributes;
    // On failure width and height stay untouched.
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

void WatchXWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Otherwise xWindow stays as it was; while it is 0, RefusedRequest matches no error to the
    // window.
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        View.connection = ConnectionNumber(info.info.x11.display);
        View.xWindow = info.info.x11.window;
    }
}

void* XDisplayToSync(SDL_Window* window) { return XDisplayOf(window); }

void SyncX(void* display) {
    // Waits until the server has handled all requests, so their errors arrive now; False keeps
    // queued events.
    if (display != nullptr) XSync(static_cast<::Display*>(display), False);
}
