#include "machine/window/screensaver.h"

#include <X11/Xlib.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// The window's id in the environment XScreenSaver starts its saver with; 0 when it is not set.
bool EnvironmentWindow(uint64_t& id, std::string& error) {
    id = 0;
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    if (named == nullptr || *named == '\0') return true;
    if (ParseWindowId(named, id)) return true;
    error = std::string("XSCREENSAVER_WINDOW is not an X window's id: ") + named;
    return false;
}

std::string Hex(uint64_t id) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do text.insert(text.begin(), digits[id % 16]); while ((id /= 16) != 0);
    return "0x" + text;
}

bool BadWindowSeen = false;
int NoteBadWindow(::Display*, XErrorEvent*) {
    BadWindowSeen = true;
    return 0;
}

// The window's size, on a connection of its own: SDL would take an id of no
// window for a window of no size. The root window when `id` is 0.
bool LookUpWindow(uint64_t& id, std::string& error) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "no display for the screensaver";
        return false;
    }
    if (id == 0) id = DefaultRootWindow(display);
    // Only this thread talks to X now: the run's own handler is set after the window is open.
    BadWindowSeen = false;
    auto* const before = XSetErrorHandler(NoteBadWindow);
    XWindowAttributes attributes;
    const bool found = XGetWindowAttributes(display, static_cast<Window>(id), &attributes) != 0 && !BadWindowSeen;
    XSync(display, False);
    XSetErrorHandler(before);
    XCloseDisplay(display);
    if (!found) error = "no X window " + Hex(id) + " to draw the screensaver in";
    return found;
}
}  // namespace

SDL_Window* OpenHandedOverWindow(const HostOptions& options, std::string& error) {
    uint64_t id = options.saverWindow;
    if (!options.screensaver) return nullptr;
    if (id == 0 && !EnvironmentWindow(id, error)) return nullptr;
    if (id == 0 && !options.saverRoot) return nullptr;
    if (!LookUpWindow(id, error)) return nullptr;
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(id)));
    if (window == nullptr) error = std::string("cannot draw in the X window ") + Hex(id) + " (" + SDL_GetError() + ")";
    return window;
}

void LetTheDesktopSaveTheScreen(const HostOptions& options) {
    if (options.screensaver) SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

bool PlaysSound(const HostOptions& options) { return !options.screensaver || options.saverSound; }

ExitCode SaverExitCode(const HostOptions& options, ExitCode code) {
    return options.screensaver && code == ExitForSignal(SIGTERM) ? ExitDone : code;
}
