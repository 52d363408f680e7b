// The parts of opening and closing the window that only an X11 desktop has
// (x_display_posix.cpp); on Windows they are nothing (desktop_windows.cpp).
#pragma once

#include <string>

struct SDL_Window;

// Before SDL starts its video: why there is no desktop to show a window on
// (empty when there is one); names the one video driver that is there.
std::string ChooseVideoDriver();
// Whether the X server can hand a program a graphics card (a virtual display cannot).
bool XServerHandsOutCard(SDL_Window* window);
// The size the window has on the screen as the X server has it, where that can
// be asked (else false): a fullscreen request that no window manager granted
// leaves SDL with the screen's size for a window that kept its own.
bool ShownWindowSize(SDL_Window* window, int& width, int& height);
// The X server's connection and window, for the event wait and the error handler (View).
void WatchXWindow(SDL_Window* window);
// Before the window closes: its X server's display (else nullptr), to take the
// server's answers to the closing's requests with SyncX while this program's error handler stands.
void* XDisplayToSync(SDL_Window* window);
void SyncX(void* display);
