#include "keyboard/key_flags.h"

#include "machine/machine.h"

bool TestWordBit(uint16_t word, uint8_t n) {
    if (n > 15) return false;
    return ((word >> n) & 1u) != 0;
}

void ChangeWordBit(std::atomic<uint16_t>& word, uint8_t n, bool clear) {
    if (n > 15) return;
    const uint16_t mask = static_cast<uint16_t>(1u << n);
    // One atomic operation on the whole word: a key going down or up at the same moment keeps its bit.
    if (clear)
        word.fetch_and(static_cast<uint16_t>(~mask));
    else
        word.fetch_or(mask);
}

bool KeyFlagDown(uint8_t code) {
    // Every test reads the word anew: the keyboard may have changed it in between.
    const std::atomic<uint16_t>& flags = KeyFlags();
    if (code <= 15) return TestWordBit(flags.load(), code);
    switch (code) {
        case EitherShift:
            if (TestWordBit(flags.load(), 0)) return true;
            return TestWordBit(flags.load(), 1);
        case RightAlt: return TestWordBit(flags.load(), 3) && !TestWordBit(flags.load(), 9);
        case RightCtrl: return TestWordBit(flags.load(), 2) && !TestWordBit(flags.load(), 8);
        default: return false;
    }
}

void SetKeyFlag(uint8_t code, bool on) {
    uint8_t bit = 0;
    if (code <= 15)
        bit = code;
    else if (code == EitherShift)
        bit = 0;  // the right Shift bit; a held left Shift key stays held
    else if (code == RightAlt)
        bit = 3;
    else if (code == RightCtrl)
        bit = 2;
    else
        return;
    ChangeWordBit(KeyFlags(), bit, !on);
}

// The lights are not touched here: the firmware sets them from the lock bits at the discard.
void FlushKeyboard() { DiscardTypeahead(); }
