// The real keyboard into the machine: SDL's names of the keys, and their
// events handed to the keyboard firmware (machine/pc/key_events.h). Window's thread.
#pragma once

#include <SDL2/SDL_events.h>

// A key of the machine's (not one of the window's own); true when it went
// down as a key that may end a screen left standing (not a shift or lock key).
bool HandleMachineKey(const SDL_KeyboardEvent& event);
