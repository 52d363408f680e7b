// Shift, Ctrl and Alt queries and the lock states with their lights, on the
// firmware's shift-and-lock word.
#pragma once

#include <atomic>
#include <cstdint>

// Key codes 0-15 name bits of the word; these name combinations.
constexpr uint8_t EitherShift = 16;   // bit 0 or bit 1
constexpr uint8_t RightAlt = 17;      // bit 3 without bit 9
constexpr uint8_t RightCtrl = 18;     // bit 2 without bit 8
constexpr uint8_t ScrollLockState = 4;
constexpr uint8_t NumLockState = 5;
constexpr uint8_t CapsLockState = 6;

bool TestWordBit(uint16_t word, uint8_t n);
// One indivisible read-modify-write of bit n: the keyboard may change the word at the same moment.
void ChangeWordBit(std::atomic<uint16_t>& word, uint8_t n, bool clear);

bool KeyFlagDown(uint8_t code);       // reads the word afresh for every bit it tests
void SetKeyFlag(uint8_t code, bool on);
void FlushKeyboard();                 // throws typeahead away; the lights follow the lock states
