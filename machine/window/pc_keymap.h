// The PC keyboard as a US-layout keyboard of the time saw it: which keystroke
// (scan code and character) a key gives, and which shift-state bits it holds.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>

struct PcKey {
    uint8_t scanCode;     // 0: the key gives no keystroke
    uint8_t character;    // 0 for an extended key
};

// Shift-state bits of KeyFlags that the keys touch.
constexpr uint8_t RightShiftBit = 0, LeftShiftBit = 1, CtrlBit = 2, AltBit = 3;
constexpr uint8_t ScrollLockBit = 4, NumLockBit = 5, CapsLockBit = 6, InsertBit = 7;
constexpr uint8_t LeftCtrlBit = 8, LeftAltBit = 9;
constexpr uint8_t ScrollHeldBit = 12, NumHeldBit = 13, CapsHeldBit = 14, InsertHeldBit = 15;

// The keystroke for a key going down with the given shift-state word.
PcKey KeystrokeFor(SDL_Scancode key, uint16_t flags);
