// The window's sign of what a host key did ("paused", "muted", "volume 60"):
// the text screen's letters in the lights' strip, at the picture's left, for
// two seconds after the key and for as long as a pause lasts, fullscreen too.
// Drawn after the picture, outside it, so no picture the run or Ctrl+F5 takes
// ever holds it. Window's thread.
#pragma once

#include <SDL2/SDL.h>

#include <string>

// Shows these words for two seconds (over "paused", while paused).
void ShowSign(const std::string& words);
// Forgets the sign drawn: the window was laid out anew and must have it again.
void ForgetSignDrawn();
// Whether the sign to show differs from the one drawn.
bool SignChanged();
// Draws the sign of the moment (or clears its place) into the window's pixels
// or through its renderer; its place, empty where the window has no strip.
SDL_Rect DrawSign();
// How long the window may sleep before the sign changes by itself.
int MsUntilSignChanges(int longest);
