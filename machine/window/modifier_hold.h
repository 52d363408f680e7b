// Ctrl and Alt on their way to the machine: a press is held back until the
// next key tells whether it began one of the window's own keys (Ctrl+F8,
// Alt+Enter, ...), whose modifier, press and release, is then the window's
// alone; any other key, or the modifier's own release, hands the press on
// first. Window's thread.
#pragma once

#include <SDL2/SDL_events.h>

// Takes every key event of the window in its order; `hostKey` says the
// window took it as one of its own. Hands the events meant for the machine,
// held presses first, to `toMachine`.
void PassKeyEvent(const SDL_KeyboardEvent& event, bool hostKey, void (*toMachine)(const SDL_KeyboardEvent&));
// Forgets what is held (a new window, a test).
void ForgetHeldModifiers();
