// The window's own icon and class: the desktop entry's 64-pixel icon, built
// into the program, and the class its StartupWMClass names.
#pragma once

#include <SDL2/SDL.h>

// Before the video subsystem starts, which reads it.
void SetWindowClass();
// A window manager shows this icon for the window; false (nothing changed) when it cannot be decoded.
bool SetWindowIcon(SDL_Window* window);
