// The web host: the machine in a browser page, compiled to WebAssembly with
// Asyncify, in a worker of the page's (page/machine_worker.mjs), so that the
// page's main thread only draws and takes keys. The program runs in slices:
// from a slice's start up to the sound's clock (and the lead), then it gives
// the worker's thread back at that pace point until its next slice (Asyncify's
// unwinding); the worker's handlers (keys, pictures, the sound's clock) run
// only while the program waits there, so they never meet the program half-way
// through a step. The sound plays on the browser's audio thread
// (page/sound_worklet.mjs) from the samples this host renders, which the
// worker hands over once a slice, straight to the player.
//
// The worker calls the functions marked "page" below, the host calls the
// worker through the small imports of web_host.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/host_options.h"

#include "machine/web/page_options.h"

// From StartMachine: starts the run on this host, as the page's own parameters ask. Never fails.
void StartWebHost(const HostOptions& options, const PageQuery& page);
// Says the message on the page and stops the program for good.
[[noreturn]] void WebFail(const std::string& message);

extern "C" {
// Page, before the program starts. lights: the lock states the browser had at the click, as
// lock lights (1 Scroll, 2 Num, 4 Caps); the machine starts with them on, as the window does.
void web_configure(int lights);
// Page: frames the program has presented in this run.
double web_frames_presented();
// Page: the host keys' actions on the machine. Paused, the machine runs no further: its clock
// (the sound's, which the page stops) and so its frames stand still.
void web_pause(int paused);
// Page: the run is to end as the window's close ends it, at its next pace point.
void web_quit();
// Page: draws the display the sound has reached (the newest on virtual time) into the picture
// buffer; 1 when it changed.
int web_draw();
const uint8_t* web_picture();       // RGBA, web_picture_width() x web_picture_height()
int web_picture_width();
int web_picture_height();
int web_text_mode();                // 1 while the machine's display is the text screen
int web_picture_text_mode();        // 1 when the picture last drawn is the text screen
// Page, at the end: the 4,000 bytes of text memory (character, attribute, row by row).
const uint8_t* web_text_memory();
// Page: the samples kept (16-bit mono at 49,716 Hz), and how many.
const int16_t* web_kept_samples();
int web_kept_sample_count();
// Page: a key that may end a screen left standing (web_key said so) went down after the show ended.
void web_key_after_end();
}
