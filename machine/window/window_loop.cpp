// The window's thread: opens the window, then waits for window and key events
// and wakes from the program's thread, keeps the window up to date, answers the
// host's own keys (Alt+Enter, Ctrl+F5, quit, pause, volume), and at the run's
// end closes what it opened and tells the program's thread, which ends the process.
#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "machine/outputs/message_name.h"
#include "machine/platform/wake_up.h"
#include "machine/run/host_keys.h"
#include "machine/run/run.h"
#include "machine/window/desktop_lights.h"
#include "machine/window/modifier_hold.h"
#include "machine/window/screensaver.h"
#include "machine/window/sound_device.h"
#include "machine/window/window_keys.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_sign.h"
#include "machine/window/window_titles.h"
#include "machine/window/window_view.h"

namespace {
// The longest the window's thread sleeps without a wake-up: everything it
// waits for (a frame, a key, a capture, the end) wakes it sooner.
constexpr int LongestWaitMs = 500;


// Up to `ms` for the display's events or a wake from the program's thread.
void WaitForEvents(int ms) {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    WaitForWakeUp(ms, View.connection);
}

// The host's keys whose press was taken: their release is the host's too.
bool HostKeyHeld[SDL_NUM_SCANCODES] = {};

// A window handed over (a screensaver's) keeps the title its owner gave it.
void ShowTitle() {
    if ((SDL_GetWindowFlags(View.window) & SDL_WINDOW_FOREIGN) != 0) return;
    const std::string title = Paused()       ? PausedWindowTitle()
                              : View.ended   ? EndedWindowTitle
                              : SoundMuted() ? MutedWindowTitle()
                                             : WindowTitle;
    SDL_SetWindowTitle(View.window, title.c_str());
}

// What the volume keys did, on the window and in its title.
void SayVolume() {
    ShowSign(SoundMuted() ? "muted" : "volume " + std::to_string(SoundVolume()));
    if (!View.destroyed) ShowTitle();
}

// As the window's close: the run finishes its files and ends with the code a closed window gives.
void Quit() {
    if (View.ended) Live.keyAfterEnd.store(true);
    RequestStop(ExitDone);
}

// SDL's scancode of each key the host keys' table names.
SDL_Scancode ScancodeOf(HostKeyName key) {
    switch (key) {
        case HostKeyName::Enter: return SDL_SCANCODE_RETURN;
        case HostKeyName::F5: return SDL_SCANCODE_F5;
        case HostKeyName::F8: return SDL_SCANCODE_F8;
        case HostKeyName::F9: return SDL_SCANCODE_F9;
        case HostKeyName::F10: return SDL_SCANCODE_F10;
        case HostKeyName::F11: return SDL_SCANCODE_F11;
        case HostKeyName::F12: return SDL_SCANCODE_F12;
        case HostKeyName::Pause: return SDL_SCANCODE_PAUSE;
    }
    return SDL_SCANCODE_UNKNOWN;
}

// The window's row of the host keys' table for this press, or nullptr.
const HostKey* WindowHostKey(SDL_Scancode key, uint16_t mod) {
    const int held = ((mod & KMOD_CTRL) != 0 ? ModifierCtrl : 0) | ((mod & KMOD_ALT) != 0 ? ModifierAlt : 0);
    for (const HostKey& row : HostKeys)
        if ((row.hosts & InTheWindow) != 0 && ScancodeOf(row.key) == key && (held & row.modifier) != 0) return &row;
    return nullptr;
}

// The host's own keys (with Ctrl or Alt, as DOSBox Staging has them; host_keys.h) never reach the machine.
bool HostKey(const SDL_KeyboardEvent& event) {
    const SDL_Scancode key = event.keysym.scancode;
    if (key < 0 || key >= SDL_NUM_SCANCODES) return false;
    if (event.type != SDL_KEYDOWN) {
        const bool held = HostKeyHeld[key];
        HostKeyHeld[key] = false;
        return held;
    }
    const ::HostKey* row = WindowHostKey(key, event.keysym.mod);
    if (row == nullptr) return false;
    const bool once = !event.repeat;
    switch (row->action) {
        case HostAction::Fullscreen:
            if (once) {
                const bool full = (SDL_GetWindowFlags(View.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(View.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
            break;
        case HostAction::Screenshot:
            if (once) View.screenshotWanted = true;
            break;
        case HostAction::Quit:
            if (once) Quit();
            break;
        case HostAction::Pause:
            if (once) {
                SetPaused(!Paused());
                // The pause's own sign, at once and for as long as it lasts.
                ShowSign("");
                if (!View.destroyed) ShowTitle();
            }
            break;
        case HostAction::Mute:
            if (once) {
                SetSoundMuted(!SoundMuted());
                SayVolume();
            }
            break;
        case HostAction::VolumeDown:
        case HostAction::VolumeUp:
            // Held, the key repeats its step; a step unmutes, as a volume knob would.
            SetSoundMuted(false);
            SetSoundVolume(SoundVolume() + (row->action == HostAction::VolumeUp ? VolumeStep : -VolumeStep));
            SayVolume();
            break;
        case HostAction::None: return false;
    }
    HostKeyHeld[key] = true;
    return true;
}

void ToMachine(const SDL_KeyboardEvent& event) {
    // A paused machine takes no keys; releases still go in, so that no key stays held.
    if (Paused() && event.type == SDL_KEYDOWN) return;
    if (HandleMachineKey(event) && View.ended) Live.keyAfterEnd.store(true);
}

void HandleKey(const SDL_KeyboardEvent& event) {
    const bool hostKey = HostKey(event);
    // A screensaver's keys are its daemon's: none reaches the machine.
    if (Live.options.screensaver) return;
    // The Ctrl or Alt of a host key never reaches the machine either.
    PassKeyEvent(event, hostKey, ToMachine);
}

void HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) Quit();
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) HandleKey(event.key);
        // A new size is found by UpdateWindow itself, which asks the one it is shown at
        // after any of the window's events; a window uncovered is handed over again.
        if (event.type == SDL_WINDOWEVENT) View.sizeToAsk = true;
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
    SetSoundVolume(Live.options.volume);
    if (PlaysSound(Live.options)) OpenSoundDevice();
    started->set_value({});

    uint8_t desktopShown = 0xFF;
    for (;;) {
        WaitForEvents(MsUntilSignChanges(MsUntilBlinkTurns(LongestWaitMs)));
        HandleEvents();
        if (Live.exitCode.load() >= 0) return CloseAtTheEnd();
        if (Live.showEnded.load() && !View.ended) {
            View.ended = true;
            if (!View.destroyed) ShowTitle();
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
