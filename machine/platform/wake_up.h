// How the program's thread wakes the window's thread, which waits for the
// window's events and for this wake at once.
#pragma once

#include <string>

// Once, before the window's thread starts; false with the reason.
bool OpenWakeUp(std::string& reason);
// Any thread: the window's thread's wait ends (now, or at once next time).
void WakeUp();
// The window's thread: waits up to `ms` for a wake or for the display's events
// (the display's connection, where it is one a program can wait on, else -1:
// then the events are looked for every 5 ms); takes the wakes that came.
void WaitForWakeUp(int ms, int displayConnection);
