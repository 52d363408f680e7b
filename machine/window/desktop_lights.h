// The real keyboard's lock lights, where the desktop lets a program set them (X11).
#pragma once

#include <cstdint>

struct SDL_Window;

// Sets Num, Caps and Scroll Lock of the desktop's keyboard to the machine's
// lights (bit 0 Scroll, bit 1 Num, bit 2 Caps); false where the desktop does not allow it.
bool SetDesktopLockLights(SDL_Window* window, uint8_t lights);
