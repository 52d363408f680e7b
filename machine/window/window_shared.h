// What the window's thread and the program's thread share, each part with the
// lock or atomic that guards it. The program's thread wakes the window's
// through a pipe, never by talking to the display itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <future>
#include <cstdint>
#include <mutex>
#include <string>

#include "machine/monitor/display.h"
#include "machine/run/host_options.h"

// What the window shows, handed over from the program's thread.
struct SharedDisplay {
    std::mutex lock;
    DisplayCopy display;
    uint64_t time = 0;                   // the machine time it was published at (the text's blink phase)
    uint64_t serial = 0;
};

// A picture of the window at a frame the run asked for.
struct CaptureRequest {
    std::mutex lock;
    std::condition_variable done;
    std::string path;      // empty: nothing asked
    uint64_t serial = 0;   // the display the picture must show
    bool ok = false;
    std::string error;
};

struct WindowState {
    HostOptions options;
    std::atomic<int64_t> startNs{0};     // the steady clock's reading at machine time 0
    std::atomic<uint8_t> desktopLights{0};  // the lock lights the desktop had lit when the window opened
    std::atomic<uint8_t> lightsShown{0};  // the machine's lock lights, as the window shows them
    std::atomic<int> exitCode{-1};       // the run has finished: the window's thread closes what it opened
    std::atomic<bool> showEnded{false};  // the program ended: the last screen stays until a key or close
    std::atomic<bool> keyAfterEnd{false};
    std::atomic<bool> windowGone{false}; // the window's thread has stopped drawing
    std::atomic<bool> windowClosed{false};  // the window's thread has closed what it opened, or never can (the display lost)
};

extern SharedDisplay Shared;
extern CaptureRequest Capture;
extern WindowState Live;

int64_t SteadyNs();
// The sound device's clock, or real time since the start when there is no device: any thread.
// It stands while the window is paused and goes on from there when resumed.
uint64_t SoundOrRealClock();
// Pauses or resumes the machine's clock and the sound device (window's thread);
// real time spent paused is never machine time.
void SetPaused(bool paused);
bool Paused();
// Wakes the window's thread: a frame, a capture or the end is waiting. Only
// through a pipe: the program's thread never talks to the display itself, so a
// display that goes away is met by the window's thread alone.
void WakeWindow();
// The window's thread: opens the window and reports it through `started`, then
// runs until the run has finished and it has closed what it opened.
void WindowThreadMain(std::promise<std::string>* started);
