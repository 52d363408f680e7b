// The web host: the machine in a browser page, compiled to WebAssembly with
// Asyncify. There is one thread, the page's main thread. The program runs on
// it and gives it back to the browser at its pace points (emscripten_sleep in
// paceTo); the page's handlers (keys, drawing at each animation frame, the
// sound's clock) run only while the program waits there, so they never meet
// the program half-way through a step. The sound plays on the browser's audio
// thread (page/sound_worklet.js) from the samples this host renders.
//
// The page (page/intro_page.js) calls the functions marked "page" below, the
// host calls the page through the small imports of web_host.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/host_options.h"

// How the page wants the run: set by the page before the program starts.
struct WebSetup {
    bool virtualClock = false;   // no pacing: the machine runs on virtual time as fast as it goes (tests)
    double keepSeconds = 0;      // the first seconds of rendered samples kept for the page to read
    uint8_t lights = 0;          // the browser's lock states at the start, as lights (ScrollLight, ...)
};

// Main thread, from StartMachine: starts the run on this host. Never fails.
void StartWebHost(const HostOptions& options);
// Main thread: says the message on the page and stops the program for good.
[[noreturn]] void WebFail(const std::string& message);

extern "C" {
// Page, before the program starts. lights: the lock states the browser had at the click, as
// lock lights (1 Scroll, 2 Num, 4 Caps); the machine starts with them on, as the window does.
void web_configure(int virtualClock, double keepSeconds, int lights);
// Page, at each animation frame: draws the display into the picture buffer; 1 when it changed.
int web_draw();
const uint8_t* web_picture();       // RGBA, web_picture_width() x web_picture_height()
int web_picture_width();
int web_picture_height();
int web_text_mode();                // 1 while the picture is the text screen
// Page, at the end: the 4,000 bytes of text memory (character, attribute, row by row).
const uint8_t* web_text_memory();
// Page: the samples kept (16-bit mono at 49,716 Hz), and how many.
const int16_t* web_kept_samples();
int web_kept_sample_count();
// Page: a key that may end a screen left standing (web_key said so) went down after the show ended.
void web_key_after_end();
}
