// The keyboard firmware's keystroke for a key going down, by the shift-and-lock word.
#include <gtest/gtest.h>

#include "machine/pc/key_bits.h"
#include "machine/pc/keystroke.h"
#include "support/named_rows.h"

namespace {
// The unnamed namespace keeps this helper apart from the one of the same name in
// key_events_test.cpp.
constexpr uint16_t On(uint8_t bit) { return static_cast<uint16_t>(1u << bit); }

// One key with its two characters, 0 where it has none, and the word of shifts and locks it is
// pressed under.
struct KeystrokeCase {
    const char* name;
    uint8_t scanCode;
    char normal, shifted;
    KeyKind kind;
    uint16_t flags;
    uint8_t character;   // the keystroke's character; its scan code is always the key's
};

class Keystrokes : public ::testing::TestWithParam<KeystrokeCase> {};

// The flags are passed in with the key, so a row needs no machine started and no earlier key
// events.
TEST_P(Keystrokes, GiveTheFirmwaresCharacter) {
    const KeystrokeCase& c = GetParam();
    const PcKey key = KeystrokeFor(c.scanCode, c.normal, c.shifted, c.kind, c.flags);
    EXPECT_EQ(key.scanCode, c.scanCode);
    EXPECT_EQ(key.character, c.character);
}

// For a letter, Caps Lock and Shift cancel each other: either gives 'A', both give 'a'. Caps Lock
// leaves a digit alone. Ctrl turns 'a', 0x61, into 0x01, and Alt gives character 0 while the scan
// code stays. On the keypad Num Lock and Shift cancel in the same way, so either alone gives '7'
// and both or neither give 0, the form of an extended key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Keystrokes,
    ::testing::Values(KeystrokeCase{"Letter", 0x1E, 'a', 'A', KeyKind::Character, 0, 'a'},
                      KeystrokeCase{"LetterWithLeftShift", 0x1E, 'a', 'A', KeyKind::Character, On(LeftShiftBit), 'A'},
                      KeystrokeCase{"LetterWithRightShift", 0x1E, 'a', 'A', KeyKind::Character, On(RightShiftBit), 'A'},
                      KeystrokeCase{"LetterWithCapsLock", 0x1E, 'a', 'A', KeyKind::Character, On(CapsLockBit), 'A'},
                      KeystrokeCase{"LetterWithCapsLockAndShift", 0x1E, 'a', 'A', KeyKind::Character, On(CapsLockBit) | On(LeftShiftBit), 'a'},
                      KeystrokeCase{"LetterWithCtrl", 0x1E, 'a', 'A', KeyKind::Character, On(CtrlBit), 0x01},
                      KeystrokeCase{"LetterWithAlt", 0x1E, 'a', 'A', KeyKind::Character, On(AltBit), 0},
                      KeystrokeCase{"DigitWithCapsLock", 0x02, '1', '!', KeyKind::Character, On(CapsLockBit), '1'},
                      KeystrokeCase{"DigitWithShift", 0x02, '1', '!', KeyKind::Character, On(LeftShiftBit), '!'},
                      KeystrokeCase{"Extended", 0x48, 0, 0, KeyKind::Extended, On(LeftShiftBit), 0},
                      KeystrokeCase{"KeypadWithNumLock", 0x47, '7', 0, KeyKind::Keypad, On(NumLockBit), '7'},
                      KeystrokeCase{"KeypadWithoutNumLock", 0x47, '7', 0, KeyKind::Keypad, 0, 0},
                      KeystrokeCase{"KeypadWithShiftAlone", 0x47, '7', 0, KeyKind::Keypad, On(LeftShiftBit), '7'},
                      KeystrokeCase{"KeypadWithNumLockAndShift", 0x47, '7', 0, KeyKind::Keypad, On(NumLockBit) | On(LeftShiftBit), 0}),
    RowName());
}  // namespace
