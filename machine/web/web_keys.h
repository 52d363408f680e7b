// The page's keyboard into the machine, as the window's keyboard goes in: the
// PC keyboard of the time with a US layout, one table from the browser's key
// codes (KeyboardEvent.code) to scan codes and characters. Shift, Ctrl and Alt
// change the firmware's shift-state word at once; keystrokes and lock keys wait
// in an inbox that the program takes in at its next pace point.
//
// Main thread: the page's key handlers call the web_ functions while the
// program waits at a pace point; the host calls the rest from the program.
#pragma once

#include <cstdint>

#include "machine/pc/key_bits.h"
#include "machine/pc/keystroke.h"

// The keystroke for a key (a KeyboardEvent.code) going down with the given shift-state word.
PcKey KeystrokeForCode(const char* code, uint16_t flags);
// Program: the keystrokes and lock keys that came since the last call go into the machine.
void TakeInWebKeys();

// What web_key answers, as bits.
constexpr int KeyTaken = 1;      // the machine's key: the page keeps the browser from acting on it
constexpr int KeyEndsScreen = 2; // a key that may end a screen left standing (not a shift or lock key)

extern "C" {
// Page: where the page writes a key's KeyboardEvent.code (ASCII, NUL-ended, under 32 bytes)
// before web_key. A plain call: calls that pass strings for the page would come back as
// promises while the program waits (Asyncify).
char* web_key_code();
// Page: the key in web_key_code() went down (down = 1) or up; repeat = 1 for the browser's auto-repeat.
int web_key(int down, int repeat);
// Page: the page lost the keyboard (another window, another tab): every held key goes up.
void web_release_keys();
}
