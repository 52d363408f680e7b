#include "machine/window/screensaver.h"
#include "machine/window/saver_arguments.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/run/stopping.h"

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
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

bool BadWindowSeen = false;
int NoteBadWindow(::Display*, XErrorEvent*) {
    BadWindowSeen = true;
    return 0;
}

// Whether the window is there, asked on a connection of its own: SDL, given
// the id of no window, would draw into nothing. The root window when `id` is 0.
bool LookUpWindow(uint64_t& id, std::string& error) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "no display for the screensaver";
        return false;
    }
    if (id == 0) id = DefaultRootWindow(display);
    // Xlib's error handler is the process's: only this thread talks to X now, and the run's is put back after.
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

bool StartedAsScreenSaver() { return false; }

HostOptionsResult ReadSaverArguments(int, char**, HostOptions&, std::string& message) {
    message = "XScreenSaver starts its savers with options";
    return HostOptionsResult::Error;
}

SDL_Window* OpenHandedOverWindow(const HostOptions& options, std::string& error) {
    uint64_t id = options.saverWindow;
    if (!options.screensaver) return nullptr;
    if (id == 0 && !EnvironmentWindow(id, error)) return nullptr;
    if (id == 0 && !options.saverRoot) return nullptr;
    if (!LookUpWindow(id, error)) return nullptr;
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(id)));
    if (window == nullptr) {
        error = std::string("cannot draw in the X window ") + Hex(id) + " (" + SDL_GetError() + ")";
        return nullptr;
    }
    // SDL asks nothing of a window it did not make: its new sizes (a monitor
    // changed) and its uncovering (the unlock dialog gone) are asked for here,
    // beside what the window's own client asked.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes;
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        XGetWindowAttributes(info.info.x11.display, static_cast<Window>(id), &attributes))
        XSelectInput(info.info.x11.display, static_cast<Window>(id), attributes.your_event_mask | StructureNotifyMask | ExposureMask);
    return window;
}

void SetSaverVideoHints(const HostOptions& options) {
    if (!options.screensaver) return;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

bool PlaysSound(const HostOptions& options) { return !options.screensaver || options.saverSound; }

namespace {
struct sigaction RunsTermination = {};

void OnSaversEnd(int signal) {
    if (!StopRequested()) return RequestStop(ExitDone);
    if (RunsTermination.sa_handler != SIG_DFL && RunsTermination.sa_handler != SIG_IGN) return RunsTermination.sa_handler(signal);
    _exit(ExitForSignal(signal).value);
}
}  // namespace

void TakeSigtermAsTheSaversEnd(const HostOptions& options) {
    if (!options.screensaver) return;
    struct sigaction action = {};
    action.sa_handler = OnSaversEnd;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &RunsTermination);
}
