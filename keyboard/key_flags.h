// Shift, Ctrl and Alt queries and the lock states with their lights, on the
// firmware's shift-and-lock word KeyFlags:
//   bit 0 right Shift held    4 Scroll Lock on   8 left Ctrl held     12 Scroll Lock key held
//       1 left Shift held     5 Num Lock on      9 left Alt held      13 Num Lock key held
//       2 a Ctrl key held     6 Caps Lock on    10 SysReq held        14 Caps Lock key held
//       3 an Alt key held     7 insert mode     11 pause active       15 Insert key held
// Key codes 0-15 name these bits; 16-18 name combinations; 19-255 name nothing.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint8_t ScrollLockState = 4;
constexpr uint8_t NumLockState = 5;
constexpr uint8_t CapsLockState = 6;
constexpr uint8_t EitherShift = 16;   // down: bit 0 or bit 1; set and clear: bit 0
constexpr uint8_t RightAlt = 17;      // down: bit 3 without bit 9; set and clear: bit 3
constexpr uint8_t RightCtrl = 18;     // down: bit 2 without bit 8; set and clear: bit 2

bool TestWordBit(uint16_t word, uint8_t n);                       // false for n above 15
// One indivisible read-modify-write of bit n (0-15): the keyboard may change the word at the same moment.
void ChangeWordBit(std::atomic<uint16_t>& word, uint8_t n, bool clear);

bool KeyFlagDown(uint8_t code);       // reads the word afresh for every bit it tests; false for 19-255
void SetKeyFlag(uint8_t code, bool on);  // the lock lights follow only at the next FlushKeyboard
void FlushKeyboard();                 // throws typeahead away; the lights follow the lock states
