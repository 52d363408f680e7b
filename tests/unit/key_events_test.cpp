// A key going down or up, as the keyboard firmware takes it from either host:
// the shift-state word at once, lock keys and keystrokes at the take-in.
#include <gtest/gtest.h>

#include <vector>

#include "machine/pc/key_bits.h"
#include "machine/pc/key_events.h"
#include "machine/pc/pc_core.h"
#include "support/named_rows.h"

namespace {
// Bits 0 to 15 fit the word; the cast would cut a higher one to 0.
constexpr uint16_t On(uint8_t bit) { return static_cast<uint16_t>(1u << bit); }

// One step of a row's script. When releaseAll is set the other fields are not read.
struct KeyEvent {
    PcKeyName key;
    bool down;
    bool repeat = false;
    bool releaseAll = false;   // the host lost the keyboard instead
};
constexpr KeyEvent Down(PcKeyName key) { return {key, true}; }
constexpr KeyEvent Up(PcKeyName key) { return {key, false}; }
constexpr KeyEvent Repeat(PcKeyName key) { return {key, true, true}; }
// The key A only fills the field; the test looks at releaseAll first.
constexpr KeyEvent ReleaseAll() { return {PcKeyName::A, false, false, true}; }

struct KeyEventCase {
    const char* name;
    std::vector<KeyEvent> events;
    int lastAnswer;                   // what the last event answered
    uint16_t flags;                   // KeyFlags after the take-in
    std::vector<uint16_t> keystrokes; // the typeahead after the take-in: scan code, character
    uint8_t lights;
};

class KeyEvents : public ::testing::TestWithParam<KeyEventCase> {
  protected:
    // Held keys and the inbox outlast a case, so both are emptied here. Releasing comes before the
    // take-in, so that anything the releases leave in the inbox is taken in too. The last reset
    // then clears what the take-in changed in the machine, because the test expects no lock bits
    // and an empty typeahead before its own take-in.
    void SetUp() override {
        ResetMachine(0, 640 * 1024, "");
        ReleaseHeldKeys();
        TakeInKeyInbox();   // nothing left from an earlier case
        ResetMachine(0, 640 * 1024, "");
    }
};

// Plays all the events first, checks that nothing of locks or keystrokes shows yet, then takes in
// the inbox once and compares flags, typeahead and lights. One take-in for the whole script also
// shows that the inbox keeps events in their order.
TEST_P(KeyEvents, ReachTheFirmwaresWordAndTypeahead) {
    const KeyEventCase& c = GetParam();
    int answer = -1;
    for (const KeyEvent& event : c.events) {
        // Releasing all keys gives no answer, so the answer of the key event before it stands. The
        // last row therefore expects what Insert going down answered.
        if (event.releaseAll)
            ReleaseHeldKeys();
        else
            answer = PcKeyEvent(event.key, event.down, event.repeat);
    }
    EXPECT_EQ(answer, c.lastAnswer);
    // Lock keys wait for the program's thread; nothing of them shows before.
    EXPECT_EQ(KeyFlags().load() & LockStateMask, 0);
    EXPECT_EQ(Keyboard.count, 0);
    TakeInKeyInbox();
    EXPECT_EQ(KeyFlags().load(), c.flags);
    std::vector<uint16_t> keystrokes;
    // The typeahead is a ring of 15 places read from head: with head 14 and two keystrokes, places
    // 14 and 0 are read. Each entry has the scan code in its high byte and the character in its
    // low byte, so 0x1E61 is scan code 0x1E with 'a'.
    for (uint8_t i = 0; i < Keyboard.count; ++i) keystrokes.push_back(Keyboard.queue[(Keyboard.head + i) % 15]);
    EXPECT_EQ(keystrokes, c.keystrokes);
    EXPECT_EQ(Keyboard.lights, c.lights);
}

using K = PcKeyName;
// In the rows, a first press that makes a keystroke answers Ends. Shift, Ctrl, Alt and lock keys,
// repeats and releases answer Taken alone.
constexpr int Taken = KeyTaken, Ends = KeyTaken | KeyEndsScreen;

// Either Ctrl sets CtrlBit, but only the left one sets LeftCtrlBit too, so letting one up must
// leave what the other still holds. A lock key has a state bit and a held bit: Caps Lock down sets
// both, a repeat flips nothing, and going up clears only the held bit. Insert flips the same way,
// yet its repeat still types, which gives 0x5200 twice. Releasing everything clears the held bits
// but keeps the flipped states and the keystroke already made.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyEvents,
    ::testing::Values(
        KeyEventCase{"ShiftAtOnceAndNoKeystroke", {Down(K::LeftShift)}, Taken, On(LeftShiftBit), {}, 0},
        KeyEventCase{"RightShiftUpLeavesTheLeft", {Down(K::LeftShift), Down(K::RightShift), Up(K::RightShift)}, Taken,
                     On(LeftShiftBit), {}, 0},
        KeyEventCase{"RightCtrlUpKeepsTheLeftsCtrl", {Down(K::LeftCtrl), Down(K::RightCtrl), Up(K::RightCtrl)}, Taken,
                     On(CtrlBit) | On(LeftCtrlBit), {}, 0},
        KeyEventCase{"LeftCtrlUpKeepsTheRightsCtrl", {Down(K::LeftCtrl), Down(K::RightCtrl), Up(K::LeftCtrl)}, Taken, On(CtrlBit),
                     {}, 0},
        KeyEventCase{"RightAltAlone", {Down(K::RightAlt)}, Taken, On(AltBit), {}, 0},
        KeyEventCase{"LeftAlt", {Down(K::LeftAlt)}, Taken, On(AltBit) | On(LeftAltBit), {}, 0},
        KeyEventCase{"CapsLockHeld", {Down(K::CapsLock)}, Taken, On(CapsLockBit) | On(CapsHeldBit), {}, CapsLight},
        KeyEventCase{"CapsLockRepeatFlipsOnce", {Down(K::CapsLock), Repeat(K::CapsLock), Up(K::CapsLock)}, Taken, On(CapsLockBit), {},
                     CapsLight},
        KeyEventCase{"NumLockTwiceIsOff", {Down(K::NumLock), Up(K::NumLock), Down(K::NumLock), Up(K::NumLock)}, Taken, 0, {}, 0},
        KeyEventCase{"ScrollLock", {Down(K::ScrollLock), Up(K::ScrollLock)}, Taken, On(ScrollLockBit), {}, ScrollLight},
        KeyEventCase{"InsertFlipsAndIsAKeystroke", {Down(K::Insert)}, Ends, On(InsertBit) | On(InsertHeldBit), {0x5200}, 0},
        KeyEventCase{"InsertRepeatFlipsOnce", {Down(K::Insert), Repeat(K::Insert), Up(K::Insert)}, Taken, On(InsertBit),
                     {0x5200, 0x5200}, 0},
        KeyEventCase{"Letter", {Down(K::A)}, Ends, 0, {0x1E61}, 0},
        KeyEventCase{"LetterWithShift", {Down(K::LeftShift), Down(K::A)}, Ends, On(LeftShiftBit), {0x1E41}, 0},
        KeyEventCase{"LetterWithLeftCtrl", {Down(K::LeftCtrl), Down(K::C)}, Ends, On(CtrlBit) | On(LeftCtrlBit), {0x2E03}, 0},
        KeyEventCase{"LetterRepeatedEndsNoScreen", {Down(K::A), Repeat(K::A)}, Taken, 0, {0x1E61, 0x1E61}, 0},
        KeyEventCase{"LetterUpGivesNothing", {Down(K::A), Up(K::A)}, Taken, 0, {0x1E61}, 0},
        KeyEventCase{"ExtendedKey", {Down(K::Up)}, Ends, 0, {0x4800}, 0},
        KeyEventCase{"KeypadWithoutNumLock", {Down(K::Pad7)}, Ends, 0, {0x4700}, 0},
        KeyEventCase{"LockAndKeystrokeInTheirOrder", {Down(K::ScrollLock), Down(K::Space)}, Ends, On(ScrollLockBit) | On(ScrollHeldBit),
                     {0x3920}, ScrollLight},
        KeyEventCase{"ReleaseAllLetsEveryHeldKeyUp",
                     {Down(K::LeftShift), Down(K::RightShift), Down(K::LeftCtrl), Down(K::RightAlt), Down(K::CapsLock), Down(K::Insert),
                      ReleaseAll()},
                     Ends, On(CapsLockBit) | On(InsertBit), {0x5200}, CapsLight}),
    RowName());
}  // namespace
