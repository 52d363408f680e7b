// The firmware's shift-and-lock word KeyFlags and the keyboard's three lock
// lights: the one place that names their bits.
#pragma once

#include <cstdint>

// Bits of KeyFlags (the bytes at 0040:0017 and 0040:0018).
constexpr uint8_t RightShiftBit = 0, LeftShiftBit = 1, CtrlBit = 2, AltBit = 3;
constexpr uint8_t ScrollLockBit = 4, NumLockBit = 5, CapsLockBit = 6, InsertBit = 7;
constexpr uint8_t LeftCtrlBit = 8, LeftAltBit = 9;
constexpr uint8_t ScrollHeldBit = 12, NumHeldBit = 13, CapsHeldBit = 14, InsertHeldBit = 15;
constexpr uint16_t LockStateMask = 0x70;   // Scroll, Num and Caps Lock on

// The lock lights as the keyboard takes them (and as the trace writes them).
constexpr uint8_t ScrollLight = 1, NumLight = 2, CapsLight = 4;

// The lights that show the lock states of a KeyFlags word: the same order, bits 4-6.
constexpr uint8_t LightsForFlags(uint16_t flags) { return static_cast<uint8_t>((flags & LockStateMask) >> 4); }
constexpr uint16_t FlagsForLights(uint8_t lights) { return static_cast<uint16_t>((lights & 7) << 4); }
