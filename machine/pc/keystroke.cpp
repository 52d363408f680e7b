/*
 * Turns a key press into its scan code and character, chosen by the key's kind and the shift and
 * lock bits.
 */
#include "machine/pc/keystroke.h"

#include "machine/pc/key_bits.h"

namespace {
bool Bit(uint16_t flags, uint8_t n) { return ((flags >> n) & 1) != 0; }
}  // namespace

PcKey KeystrokeFor(uint8_t scanCode, char normal, char shifted, KeyKind kind, uint16_t flags) {
    const bool shift = Bit(flags, RightShiftBit) || Bit(flags, LeftShiftBit);
    switch (kind) {
        case KeyKind::Character: {
            char ch = shift ? shifted : normal;
            const bool letter = normal >= 'a' && normal <= 'z';
            // Each later line overrides the one before, so Ctrl beats Caps Lock and Alt beats
            // both.
            if (letter && Bit(flags, CapsLockBit)) ch = shift ? normal : shifted;
            // With Ctrl, 'c' gives 3.
            if (letter && Bit(flags, CtrlBit)) ch = static_cast<char>(normal - 'a' + 1);
            if (Bit(flags, AltBit)) ch = 0;  // Alt with a key gives its scan code alone
            return {scanCode, static_cast<uint8_t>(ch)};
        }
        case KeyKind::Extended: return {scanCode, 0};
        case KeyKind::Keypad: {
            // Shift reverses Num Lock, so with both on the character is 0.
            const bool digits = Bit(flags, NumLockBit) != shift;
            return {scanCode, digits ? static_cast<uint8_t>(normal) : uint8_t{0}};
        }
    }
    return {0, 0};
}
