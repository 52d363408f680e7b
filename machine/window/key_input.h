// The real keyboard into the machine: shift-state bits at once, keystrokes and
// lock keys through the inbox to the program's thread. Window's thread.
#pragma once

#include <SDL2/SDL_events.h>

// Ctrl and Alt are tracked per side, as the firmware's word keeps them.
struct ModifierKeys {
    bool leftCtrl = false, rightCtrl = false, leftAlt = false, rightAlt = false;
};

// A key of the machine's (not one of the window's own); true when it went
// down as a key that may end a screen left standing (not a shift or lock key).
bool HandleMachineKey(ModifierKeys& keys, const SDL_KeyboardEvent& event);
