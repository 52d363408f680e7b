#include "keyboard/key_flags.h"

#include "machine/machine.h"

bool TestWordBit(uint16_t word, uint8_t n) { return ((word >> n) & 1) != 0; }

void ChangeWordBit(std::atomic<uint16_t>& word, uint8_t n, bool clear) {
    const uint16_t mask = static_cast<uint16_t>(1u << n);
    if (clear)
        word.fetch_and(static_cast<uint16_t>(~mask));
    else
        word.fetch_or(mask);
}

bool KeyFlagDown(uint8_t code) {
    std::atomic<uint16_t>& flags = KeyFlags();
    if (code <= 15) return TestWordBit(flags.load(), code);
    switch (code) {
        case EitherShift: return TestWordBit(flags.load(), 0) || TestWordBit(flags.load(), 1);
        case RightAlt: return TestWordBit(flags.load(), 3) && !TestWordBit(flags.load(), 9);
        case RightCtrl: return TestWordBit(flags.load(), 2) && !TestWordBit(flags.load(), 8);
        default: return false;
    }
}

void SetKeyFlag(uint8_t code, bool on) {
    uint8_t bit;
    if (code <= 15)
        bit = code;
    else if (code == EitherShift)
        bit = 0;
    else if (code == RightAlt)
        bit = 3;
    else if (code == RightCtrl)
        bit = 2;
    else
        return;
    ChangeWordBit(KeyFlags(), bit, !on);
}

void FlushKeyboard() { DiscardTypeahead(); }
