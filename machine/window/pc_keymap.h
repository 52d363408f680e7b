// The PC keyboard as a US-layout keyboard of the time saw it: which keystroke
// (scan code and character) a key gives, and which shift-state bits it holds.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>

#include "machine/pc/key_bits.h"
#include "machine/pc/keystroke.h"

// The keystroke for a key going down with the given shift-state word.
PcKey KeystrokeFor(SDL_Scancode key, uint16_t flags);
