// The window's thread: opens the window, then waits for window and key events
// and wakes from the program's thread, keeps the window up to date, answers the
// host's own keys (Alt+Enter, Ctrl+F5), and at the run's end closes what it
// opened and tells the program's thread, which ends the process.
#include <SDL2/SDL.h>

#include <cstdio>

#include <poll.h>
#include <unistd.h>

#include "machine/outputs/message_name.h"
#include "machine/run/run.h"
#include "machine/window/desktop_lights.h"
#include "machine/window/screensaver.h"
#include "machine/window/sound_device.h"
#include "machine/window/window_keys.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_view.h"

namespace {
// The longest the window's thread sleeps without a wake-up: everything it
// waits for (a frame, a key, a capture, the end) wakes it sooner.
constexpr int LongestWaitMs = 500;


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

// The host's own keys never reach the machine.
bool HostKey(const SDL_KeyboardEvent& event) {
    if (event.type != SDL_KEYDOWN) return false;
    const SDL_Scancode key = event.keysym.scancode;
    const uint16_t mod = event.keysym.mod;
    if (key == SDL_SCANCODE_RETURN && (mod & KMOD_ALT)) {
        if (!event.repeat) {
            const bool full = (SDL_GetWindowFlags(View.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(View.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        return true;
    }
    if (key == SDL_SCANCODE_F5 && (mod & KMOD_CTRL)) {
        if (!event.repeat) View.screenshotWanted = true;
        return true;
    }
    return false;
}

void HandleKey(const SDL_KeyboardEvent& event) {
    // A screensaver's keys are its daemon's: none reaches the machine.
    if (HostKey(event) || Live.options.screensaver) return;
    if (HandleMachineKey(event) && View.ended) Live.keyAfterEnd.store(true);
}

void HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            if (View.ended) Live.keyAfterEnd.store(true);
            RequestStop(ExitDone);
        }
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) HandleKey(event.key);
        // A new size is found by UpdateWindow itself; a window uncovered is handed over again.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) View.exposed = true;
    }
}

// The desktop's keyboard lights follow the machine's, where that was asked for.
void FollowDesktopLights(uint8_t& desktopShown) {
    const uint8_t lights = Live.lightsShown.load();
    if (Live.options.desktopLights && desktopShown != lights && !SetDesktopLockLights(View.window, lights) && desktopShown == 0xFF)
        std::fprintf(stderr, "%s: this desktop does not let the keyboard's lights be set\n", MessageName());
    desktopShown = lights;
}

// The run has finished: the desktop's lights back, sound and window closed; the
// program's thread, told so, ends the process.
void CloseAtTheEnd() {
    if (Live.options.desktopLights) SetDesktopLockLights(View.window, View.desktopLights);
    CloseSoundDevice();
    QuietXErrors();
    CloseWindow();
    std::fflush(nullptr);
    Live.windowGone.store(true);
    Live.windowClosed.store(true);
}
}  // namespace

void WindowThreadMain(std::promise<std::string>* started) {
    if (std::string error = OpenWindow(); !error.empty()) {
        CloseWindow();
        started->set_value(error);
        return;
    }
    View.desktopLights = DesktopLockLights();
    Live.desktopLights.store(View.desktopLights);
    if (PlaysSound(Live.options)) OpenSoundDevice();
    started->set_value({});

    uint8_t desktopShown = 0xFF;
    for (;;) {
        WaitForEvents(MsUntilBlinkTurns(LongestWaitMs));
        HandleEvents();
        if (Live.exitCode.load() >= 0) return CloseAtTheEnd();
        if (Live.showEnded.load() && !View.ended) {
            View.ended = true;
            if (!View.destroyed && (SDL_GetWindowFlags(View.window) & SDL_WINDOW_FOREIGN) == 0) SDL_SetWindowTitle(View.window, EndedWindowTitle);
        }
        FollowDesktopLights(desktopShown);
        if (View.destroyed) continue;
        uint64_t serial;
        {
            std::lock_guard<std::mutex> hold(Shared.lock);
            serial = Shared.serial;
        }
        UpdateWindow(serial != View.shownSerial);
    }
}
