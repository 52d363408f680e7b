// What the keyboard firmware makes of a key going down: the keystroke it puts
// in the typeahead, from the key's scan code and characters and the
// shift-and-lock word. Both hosts' key tables end here.
#pragma once

#include <cstdint>

struct PcKey {
    uint8_t scanCode;     // 0: the key gives no keystroke
    uint8_t character;    // 0 for an extended key
};

enum class KeyKind : uint8_t {
    Character,   // gives a character, shifted or not (Caps Lock shifts letters, Ctrl makes control codes)
    Extended,    // gives only a scan code (the character reads as 0)
    Keypad,      // digits while Num Lock is on (or Shift is held), cursor keys otherwise
};

PcKey KeystrokeFor(uint8_t scanCode, char normal, char shifted, KeyKind kind, uint16_t flags);
