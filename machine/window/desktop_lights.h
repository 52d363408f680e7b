// The real keyboard's lock lights, where the desktop lets a program set them (X11).
#pragma once

#include <cstdint>

struct SDL_Window;

// Sets Num, Caps and Scroll Lock of the desktop's keyboard to the machine's
// lights (ScrollLight, NumLight, CapsLight); false where the desktop does not allow it.
bool SetDesktopLockLights(SDL_Window* window, uint8_t lights);
