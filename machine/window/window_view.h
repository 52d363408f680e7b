// The window's thread's own record of its window, and the steps its files give
// one another: opening (window_open.cpp), drawing (window_draw.cpp), captures
// (window_capture.cpp), the X server's errors (x_errors_posix.cpp) and the event
// loop with the host's keys and the end (window_loop.cpp). Window's thread only.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "machine/monitor/display.h"
#include "machine/window/window_layout.h"

// The window draws in one of two ways. Without a graphics card it writes the
// picture straight into the window's own pixels (the surface SDL shares with
// the X server) and hands over only the rectangles that changed. With one, a
// renderer puts a texture of the picture on the screen, 1:1.
struct WindowView {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;    // only when drawing through a renderer
    SDL_Texture* texture = nullptr;      // the renderer's picture, at its rectangle's size
    SDL_Surface* surface = nullptr;      // the window's pixels as last drawn into
    void* surfacePixels = nullptr;
    int width = 0, height = 0;           // the window's drawable size as last laid out
    WindowLayout layout{};               // where the picture and the lights sit in it
    SDL_Rect picture{};                  // the picture's box, as SDL takes it
    bool laidOut = false;
    bool sizeToAsk = true;               // the size the window is shown at is to be asked again (after its events)
    int shownWidth = 0, shownHeight = 0; // that size as last asked; 0 where only SDL's is known
    // What the picture shows now.
    DisplayCopy shown;
    bool pictureValid = false;
    bool shownBlink = false;
    uint64_t shownSerial = UINT64_MAX;   // the display published last that the picture has taken in
    uint8_t shownLights = 0xFF;
    bool exposed = false;                // the window must be handed over whole
    bool screenshotWanted = false;
    uint8_t desktopLights = 0;           // the lock lights as the desktop had them at start
    bool ended = false;                  // the show has ended: the final screen stands
    bool destroyed = false;              // the window was destroyed under the program: nothing more is drawn
    int connection = -1;                 // the X server's socket, watched between events
    unsigned long xWindow = 0;           // the X server's name of the window
};
extern WindowView View;

// window_open.cpp: the video driver, the window and the way of drawing; an
// empty string, or what failed. CloseWindow undoes it all.
std::string OpenWindow();
void CloseWindow();
// The lock lights that the desktop's keyboard has lit.
uint8_t DesktopLockLights();

// x_errors_posix.cpp: the X server's errors only ask the run to stop (the window
// destroyed under it with code 0, any other error with 1), each said in one
// line; the program's thread finishes the files and ends the process.
void WatchXErrors();
// From here on, errors are the window's closing and say nothing.
void QuietXErrors();

// window_draw.cpp: brings the window up to date with the latest display, the
// lights and the blink phase, drawing only what changed.
void UpdateWindow(bool newDisplay);
// How long the window may sleep before blinking text turns, after the show's end.
int MsUntilBlinkTurns(int longest);

// window_capture.cpp: the picture the person asked for with Ctrl+F5, and the
// picture the run asked for once the window shows its display.
void TakeScreenshotIfAsked();
void CaptureIfAsked();
