// The shift-state queries and lock changes on KeyFlags, and the lights that follow them at a flush.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <thread>

#include "keyboard/key_flags.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "support/named_rows.h"

namespace {
struct DownCase {
    const char* name;
    uint16_t flags;
    uint8_t code;
    bool down;
};
class KeyFlagDownCases : public ::testing::TestWithParam<DownCase> {};

TEST_P(KeyFlagDownCases, AnswersFromTheWord) {
    KeyFlags().store(GetParam().flags);
    EXPECT_EQ(KeyFlagDown(GetParam().code), GetParam().down);
}

// Bits: 0 right Shift, 1 left Shift, 2 a Ctrl, 3 an Alt, 8 left Ctrl, 9 left Alt.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFlagDownCases,
    ::testing::Values(DownCase{"ShiftWithNeither", 0x0000, 16, false}, DownCase{"ShiftWithTheRight", 0x0001, 16, true},
                      DownCase{"ShiftWithTheLeft", 0x0002, 16, true}, DownCase{"ShiftWithBoth", 0x0003, 16, true},
                      DownCase{"ShiftAmongEveryOtherBit", 0xFFFC, 16, false},
                      DownCase{"RightAltAlone", 0x0008, 17, true},
                      // the left Alt, alone or with the right one
                      DownCase{"RightAltWithTheLeft", 0x0208, 17, false}, DownCase{"LeftAltAlone", 0x0200, 17, false},
                      DownCase{"RightCtrlAlone", 0x0004, 18, true},
                      // the left Ctrl, alone or with the right one
                      DownCase{"RightCtrlWithTheLeft", 0x0104, 18, false}, DownCase{"LeftCtrlAlone", 0x0100, 18, false},
                      DownCase{"NumLockOn", 0x0020, 5, true}, DownCase{"NumLockOffAmongOthers", 0xFFDF, 5, false},
                      DownCase{"Bit15", 0x8000, 15, true}, DownCase{"Bit0", 0x0001, 0, true},
                      DownCase{"Code19NamesNothing", 0xFFFF, 19, false},
                      DownCase{"Code255NamesNothing", 0xFFFF, 255, false}),
    RowName());

struct SetCase {
    const char* name;
    uint16_t before;
    uint8_t code;
    bool on;
    uint16_t after;
};
class SetKeyFlagCases : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetKeyFlagCases, ChangesOnlyItsOwnBit) {
    KeyFlags().store(GetParam().before);
    SetKeyFlag(GetParam().code, GetParam().on);
    EXPECT_EQ(KeyFlags().load(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetKeyFlagCases,
    ::testing::Values(SetCase{"NumLockOn", 0x0000, 5, true, 0x0020},
                      SetCase{"NumLockOffAmongOthers", 0xFFFF, 5, false, 0xFFDF},
                      SetCase{"AlreadySet", 0x0020, 5, true, 0x0020},
                      SetCase{"AlreadyClear", 0x0000, 6, false, 0x0000},
                      SetCase{"ShiftOffKeepsTheLeftHeld", 0x0003, 16, false, 0x0002},
                      SetCase{"ShiftOnIsTheRight", 0x0000, 16, true, 0x0001},
                      SetCase{"RightAltBesideTheLeft", 0x0200, 17, true, 0x0208},
                      SetCase{"RightCtrlBesideTheLeft", 0x0108, 18, true, 0x010C},
                      SetCase{"RightCtrlOffKeepsTheLeft", 0x010C, 18, false, 0x0108},
                      SetCase{"Code19ChangesNothing", 0x1234, 19, true, 0x1234},
                      SetCase{"Code255ChangesNothing", 0x1234, 255, false, 0x1234},
                      SetCase{"Bit15", 0x0000, 15, true, 0x8000}),
    RowName());

// Every code, set alone and cleared again: the bit it sets is one its query
// reads, and clearing takes away exactly what setting put there.
TEST(KeyFlags, EveryCodeSetAloneIsDownAndClearedAgainIsUp) {
    for (int code = 0; code <= 255; ++code) {
        const uint8_t c = static_cast<uint8_t>(code);
        const bool named = code <= 18;
        KeyFlags().store(0);
        SetKeyFlag(c, true);
        EXPECT_EQ(KeyFlagDown(c), named) << "code " << code;
        EXPECT_EQ(std::popcount(KeyFlags().load()), named ? 1 : 0) << "code " << code;
        if (code <= 15) {
            EXPECT_EQ(KeyFlags().load(), 1u << code) << "code " << code;
        }
        SetKeyFlag(c, false);
        EXPECT_EQ(KeyFlags().load(), 0) << "code " << code;
        EXPECT_FALSE(KeyFlagDown(c)) << "code " << code;
    }
}

TEST(KeyFlags, WordBitHelpersTouchOneBitAndIgnoreBitsPastFifteen) {
    std::atomic<uint16_t> word{0x5555};
    ChangeWordBit(word, 1, false);
    EXPECT_EQ(word.load(), 0x5557);
    ChangeWordBit(word, 14, true);
    EXPECT_EQ(word.load(), 0x1557);
    ChangeWordBit(word, 16, false);
    EXPECT_EQ(word.load(), 0x1557);
    EXPECT_TRUE(TestWordBit(0x8000, 15));
    EXPECT_FALSE(TestWordBit(0x7FFF, 15));
    EXPECT_FALSE(TestWordBit(0xFFFF, 16));
}

TEST(KeyFlags, LockLightFollowsOnlyAtTheFlush) {
    StartHeadless(HostOptions{});
    SetKeyFlag(NumLockState, true);
    EXPECT_TRUE(KeyFlagDown(NumLockState));
    EXPECT_EQ(KeyboardLights(), 0);
    FlushKeyboard();
    EXPECT_EQ(KeyboardLights(), 2);
    SetKeyFlag(CapsLockState, true);
    SetKeyFlag(ScrollLockState, true);
    SetKeyFlag(NumLockState, false);
    EXPECT_EQ(KeyboardLights(), 2);
    FlushKeyboard();
    EXPECT_EQ(KeyboardLights(), 4 | 1);
}

TEST(KeyFlags, FlushThrowsAwayEveryKeystrokeWithAnExtendedKeysSecondHalf) {
    StartHeadless(HostOptions{});
    PushKeystroke(0x48, 0);  // cursor up: 0, then its scan code
    PushKeystroke(0x1E, 'a');
    TakeKey();
    ASSERT_TRUE(KeyWaiting());  // the second half of the extended key
    FlushKeyboard();
    EXPECT_FALSE(KeyWaiting());
    PushKeystroke(0x48, 0);
    TakeKey();
    FlushKeyboard();
    EXPECT_FALSE(KeyWaiting());
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(PushKeystroke(0x39, ' '));
    EXPECT_FALSE(PushKeystroke(0x39, ' '));
    FlushKeyboard();
    EXPECT_FALSE(KeyWaiting());
    EXPECT_TRUE(PushKeystroke(0x39, ' '));  // the queue is usable again
}

// The program changes lock bits while a keyboard on another thread changes the
// Shift, Ctrl and Alt bits. Each side checks after every change that its own
// bits are as it left them: a read-modify-write that is not one atomic step
// would write back a stale bit of the other side.
TEST(KeyFlags, ConcurrentChangesFromBothSidesNeverLoseABit) {
    KeyFlags().store(0);
    constexpr int Rounds = 1000000;
    std::atomic<int> keyboardMisses{0};
    std::atomic<bool> ready{false};
    std::thread keyboard([&] {
        ready = true;
        for (int i = 0; i < Rounds; ++i) {
            const uint8_t bit = static_cast<uint8_t>(i % 4);
            const bool on = (i / 4) % 2 == 0;
            SetKeyFlagBit(bit, on);
            if (((KeyFlags().load() >> bit) & 1) != (on ? 1 : 0)) ++keyboardMisses;
        }
    });
    int programMisses = 0;
    const uint8_t locks[3] = {NumLockState, CapsLockState, ScrollLockState};
    while (!ready) std::this_thread::yield();  // both sides at work at once
    for (int i = 0; i < Rounds; ++i) {
        const uint8_t lock = locks[i % 3];
        const bool on = (i / 3) % 2 == 0;
        SetKeyFlag(lock, on);
        if (KeyFlagDown(lock) != on) ++programMisses;
    }
    keyboard.join();
    EXPECT_EQ(programMisses, 0);
    EXPECT_EQ(keyboardMisses.load(), 0);
    // The last change of each bit stands: the two sides' own bits, replayed alone.
    uint16_t expected = 0;
    for (int i = 0; i < Rounds; ++i) {
        const uint16_t keyboardBit = static_cast<uint16_t>(1u << (i % 4));
        const uint16_t lockBit = static_cast<uint16_t>(1u << locks[i % 3]);
        expected = static_cast<uint16_t>((i / 4) % 2 == 0 ? expected | keyboardBit : expected & ~keyboardBit);
        expected = static_cast<uint16_t>((i / 3) % 2 == 0 ? expected | lockBit : expected & ~lockBit);
    }
    EXPECT_EQ(KeyFlags().load(), expected);
}
}  // namespace
