// The page's keyboard into the machine, as the window's keyboard goes in: the
// PC keyboard of the time with a US layout, one table from the browser's key
// codes (KeyboardEvent.code) to the PC keyboard's keys. Shift, Ctrl and Alt
// change the firmware's shift-state word at once; keystrokes and lock keys wait
// in the firmware's inbox, which the host takes in at its next pace point
// (TakeInKeyInbox).
//
// The worker: the page's key handlers, through it, call these while the program waits at a pace point.
#pragma once

#include <string>

#include "machine/pc/key_events.h"
#include "machine/web/web_key_table.h"

// The page's keys for the help, a row a line: "  Ctrl+F9  ends the run, ...".
std::string PageKeysHelp();

// web_key answers KeyTaken (the page keeps the browser from acting on the key)
// and KeyEndsScreen (a key that may end a screen left standing), as bits; a
// host key is answered as its HostAction << HostKeyShift and KeyTaken.
// The modifiers held: ModifierCtrl, ModifierAlt, ModifierMeta (machine/run/host_keys.h).
extern "C" {
// Page: where the page writes a key's KeyboardEvent.code (ASCII, NUL-ended, under 32 bytes)
// before web_key. A plain call: calls that pass strings for the page would come back as
// promises while the program waits (Asyncify).
char* web_key_code();
// Page: the key in web_key_code() went down (down = 1) or up; repeat = 1 for the browser's
// auto-repeat; modifiers: the Modifier bits the event says are held.
int web_key(int down, int repeat, int modifiers);
// Page: the page lost the keyboard (another window, another tab): every held key goes up.
void web_release_keys();
}
