// The show as a screensaver. On X11 (--screensaver, --root, --window-id): the X
// window that XScreenSaver hands over, drawn into as SDL's own, and the saver's
// ways: silent unless --sound, no key reaching the machine, SIGTERM its plain
// end. On Windows, korvel.scr: the screen saver settings' own arguments (/s
// full screen, ended by a key, a click or a real move of the mouse; /p HWND in
// the settings' preview; /c the settings), the sound kept in the user's
// registry; how it is started is saver_arguments.h.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "machine/run/host_options.h"

// Window's thread, after SDL's video has started: SDL's window over the X
// window handed over (--window-id, else XSCREENSAVER_WINDOW, else with --root
// the root window), or nullptr and `error` empty when none is (a window of its
// own then), or nullptr with what failed.
SDL_Window* OpenHandedOverWindow(const HostOptions& options, std::string& error);
// Window's thread, before SDL's video starts: a screensaver draws on X11 (where
// XScreenSaver is) and must not hold the desktop's own screensaver off, as SDL
// does for every other window.
void SetSaverVideoHints(const HostOptions& options);
// The sound device is opened: never for a screensaver unless it was asked to play.
bool PlaysSound(const HostOptions& options);
// Program's thread, once the run's signals are set: XScreenSaver ends its saver
// with SIGTERM, which then asks the run to stop as the window closed does, with
// code 0 (1 when a file the run writes fails); the run's own handlers take the next, as ever.
void TakeSigtermAsTheSaversEnd(const HostOptions& options);
