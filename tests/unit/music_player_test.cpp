// The pattern player on the timer tick: its timing, pattern lengths, the
// order list, song data that leads outside it, and a clean stop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fm_port_log.h"
#include "machine/pc/fm_chip.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "music/fm_driver.h"
#include "music/pattern_player.h"
#include "music/song_state.h"
#include "support/named_rows.h"
#include "support/test_entries.h"

namespace {
struct Player : ::testing::Test {
    void SetUp() override {
        StartHeadless(HostOptions{});
        std::memset(&Song, 0, sizeof Song);
        std::memset(Level, 0, sizeof Level);
        std::memset(OrderList(), EndMarker, OrderListLength);
        for (uint8_t ch = 0; ch < 9; ++ch) Song.Instruments[ch].bytes[2] = 0x04;
    }
    void TearDown() override { StopPlayer(); }

    static void Order(std::initializer_list<uint8_t> entries) {
        uint8_t i = 0;
        for (uint8_t e : entries) OrderList()[i++] = e;
    }
    static void FillWithNotes(uint8_t slot) {
        for (uint8_t r = 1; r <= 64; ++r)
            for (uint8_t c = 0; c < 9; ++c) Cell(slot, r, c) = static_cast<uint8_t>(13 + c + r % 12);
    }
    // Runs ticks until the next row step; returns the ticks it took.
    static int NextRowStep() {
        for (int ticks = 1; ticks < 10; ++ticks) {
            WaitForInterrupt();
            if (Song.Tick == 0) return ticks;
        }
        return -1;
    }
    // Row steps until the order list moves on from its current entry.
    static int StepsOfCurrentEntry() {
        const uint8_t index = Song.OrderIndex;
        int steps = 0;
        while (Song.OrderIndex == index && steps < 1000) {
            NextRowStep();
            ++steps;
        }
        return steps;
    }
};

TEST_F(Player, FirstRowStepComesOnTheSecondTickThenEverySecond) {
    FillWithNotes(1);
    Order({0});
    StartPlayer();
    PortLog log;
    WaitForInterrupt();
    EXPECT_EQ(Song.Row, 1);
    EXPECT_TRUE(PortLog::Registers(log.Take()).empty());
    WaitForInterrupt();
    EXPECT_EQ(Song.Row, 2);
    // Every channel starts its note: key-off, level, frequency, key-on, then the decay.
    EXPECT_EQ(PortLog::Registers(log.Take()).size(), 9u * 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(NextRowStep(), 2);
    EXPECT_EQ(Song.Row, 7);
}

TEST_F(Player, EachTickChainsToTheFirmwareAndEndsTheInterrupt) {
    Order({0});
    StartPlayer();
    const uint32_t before = Timer.firmwareTicks;
    PortLog log;
    for (int i = 0; i < 4; ++i) WaitForInterrupt();
    EXPECT_EQ(Timer.firmwareTicks - before, 4u);
    int acknowledgements = 0;
    for (const PortWriteSeen& w : log.Take()) acknowledgements += w.port == 0x20 && w.value == 0x20;
    EXPECT_EQ(acknowledgements, 4);
}

struct MarkerCase {
    const char* name;
    uint8_t row;  // 0: no end marker
    int steps;
};
class PatternLength : public Player, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(PatternLength, EndMarkerDecidesTheRowSteps) {
    FillWithNotes(1);
    if (GetParam().row != 0) Cell(1, GetParam().row, 0) = EndMarker;
    Cell(2, 1, 0) = EndMarker;  // the slot behind: its first row must not matter
    Order({0, 0});
    StartPlayer();
    EXPECT_EQ(StepsOfCurrentEntry(), GetParam().steps);
    EXPECT_EQ(Song.OrderIndex, 1);
    EXPECT_EQ(Song.Row, 1);
}

INSTANTIATE_TEST_SUITE_P(Markers, PatternLength,
                         ::testing::Values(MarkerCase{"NoMarker", 0, 64}, MarkerCase{"OnRow1", 1, 2},
                                           MarkerCase{"OnRow2", 2, 2}, MarkerCase{"OnRow63", 63, 63},
                                           MarkerCase{"OnRow64", 64, 64}),
                         RowName());

TEST_F(Player, EndMarkerOnRowOneWritesNothingThenPlaysRow64) {
    FillWithNotes(1);
    Cell(1, 1, 0) = EndMarker;
    Order({0});
    StartPlayer();
    WaitForInterrupt();
    PortLog log;
    WaitForInterrupt();
    EXPECT_TRUE(PortLog::Registers(log.Take()).empty());
    EXPECT_EQ(Song.Row, 64);
    NextRowStep();
    EXPECT_EQ(PortLog::Registers(log.Take()).size(), 9u * 6);
}

TEST_F(Player, OrderListPlaysToItsEndMarkerAndStartsAgain) {
    Cell(1, 1, 0) = EndMarker;
    Cell(2, 1, 0) = EndMarker;
    Order({0, 1});
    StartPlayer();
    std::vector<uint8_t> slots = {Song.CurrentPattern};
    for (int i = 0; i < 3; ++i) {
        StepsOfCurrentEntry();
        slots.push_back(Song.CurrentPattern);
    }
    EXPECT_EQ(slots, (std::vector<uint8_t>{1, 2, 1, 2}));
}

TEST_F(Player, OrderListWithoutEndMarkerStartsAgainAfterItsLastEntry) {
    Cell(1, 1, 0) = EndMarker;
    for (uint8_t i = 0; i < OrderListLength; ++i) OrderList()[i] = 0;
    StartPlayer();
    for (uint8_t i = 1; i < OrderListLength; ++i) {
        StepsOfCurrentEntry();
        ASSERT_EQ(Song.OrderIndex, i);
    }
    EXPECT_EQ(StepsOfCurrentEntry(), 2);
    EXPECT_EQ(Song.OrderIndex, 0);
    EXPECT_EQ(Song.CurrentPattern, 1);
}

// Slots outside 1-20 play as empty patterns: 64 row steps of decay alone.
struct SlotCase {
    const char* name;
    uint8_t entry;   // the order list's entry
};
class SlotOutside : public Player, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotOutside, PlaysAsAnEmptyPattern) {
    for (uint8_t s = 1; s <= PatternSlots; ++s) FillWithNotes(s);
    Order({GetParam().entry, 0});
    StartPlayer();
    EXPECT_EQ(Song.CurrentPattern, static_cast<uint8_t>(GetParam().entry + 1));
    PortLog log;
    EXPECT_EQ(StepsOfCurrentEntry(), 64);
    const std::vector<RegisterWrite> writes = log.TakeRegisters();
    ASSERT_EQ(writes.size(), 64u * 9);
    for (size_t i = 0; i < writes.size(); ++i)
        ASSERT_EQ(writes[i].reg, 0x43 + OperatorOffset(static_cast<uint8_t>(i % 9))) << i;
}

INSTANTIATE_TEST_SUITE_P(Entries, SlotOutside,
                         ::testing::Values(SlotCase{"Entry20", 20}, SlotCase{"Entry25", 25}, SlotCase{"Entry254", 254},
                                           SlotCase{"Entry255", 255}),
                         RowName());

// Order entry e plays slot e + 1. Slot s holds note s in every cell, so the
// frequency and block on the chip say which slot was played.
struct EntryCase {
    const char* name;
    uint8_t entry;
    uint8_t frequencyLow, blockAndKeyOn;  // A0h and B0h of every channel after the first row
};
class OrderEntry : public Player, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(OrderEntry, PlaysTheNotesOfItsSlot) {
    for (uint8_t slot = 1; slot <= PatternSlots; ++slot)
        for (uint8_t r = 1; r <= 64; ++r)
            for (uint8_t c = 0; c < 9; ++c) Cell(slot, r, c) = slot;
    Order({GetParam().entry});
    StartPlayer();
    NextRowStep();
    for (uint8_t ch = 0; ch < 9; ++ch) {
        EXPECT_EQ(FmRegister(static_cast<uint8_t>(0xA0 + ch)), GetParam().frequencyLow) << "channel " << int(ch);
        EXPECT_EQ(FmRegister(static_cast<uint8_t>(0xB0 + ch)), GetParam().blockAndKeyOn) << "channel " << int(ch);
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, OrderEntry,
                         ::testing::Values(EntryCase{"FirstSlot", 0, 0x72, 0x21},     // note 1: C, block 0
                                           EntryCase{"Slot10", 9, 0x6A, 0x22},        // note 10: A, block 0
                                           EntryCase{"Slot19", 18, 0x09, 0x26},       // note 19: F#, block 1
                                           EntryCase{"LastSlot", 19, 0x27, 0x26}),    // note 20: G, block 1
                         RowName());

TEST_F(Player, StartAndStopTwiceChangeNothing) {
    Order({0});
    StartPlayer();
    {
        PortLog log;
        StartPlayer();
        EXPECT_TRUE(log.Take().empty());
    }
    WaitForInterrupt();
    const uint32_t before = Timer.firmwareTicks;
    WaitForInterrupt();
    EXPECT_EQ(Timer.firmwareTicks - before, 1u);  // the tick is passed on once, not twice
    StopPlayer();
    PortLog log;
    StopPlayer();
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(Song.Playing, 0);
}

TEST_F(Player, StopLeavesEveryChannelKeyedOffWithTheDefaultVoiceAndTheTimerAtTheStandardRate) {
    FillWithNotes(1);
    Order({0});
    StartPlayer();
    for (int i = 0; i < 9; ++i) WaitForInterrupt();
    StopPlayer();
    for (uint8_t ch = 0; ch < 9; ++ch) {
        EXPECT_EQ(FmRegister(0xB0 + ch), 0);
        EXPECT_EQ(FmRegister(0x43 + OperatorOffset(ch)), 0x3E);
    }
    EXPECT_EQ(Timer.divisor, 65536u);
    const uint8_t row = Song.Row;
    for (int i = 0; i < 4; ++i) WaitForInterrupt();
    EXPECT_EQ(Song.Row, row);  // the handler is gone
}

// A tick at any service call of StopPlayer's window, from the first write of
// DefaultAll to the removal of the handler, must not make a row step.
struct StopCase {
    std::string name;
    int ticksBefore;  // ticks run before the stop: odd leaves Tick at 1, even at 0
    uint64_t at;      // the service call of the extra tick, counted from the stop
};
class StopWindow : public Player, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWindow, AnExtraTickOnlyPassesOn) {
    FillWithNotes(1);
    Order({0});
    StartPlayer();
    for (int i = 0; i < GetParam().ticksBefore; ++i) WaitForInterrupt();
    const uint8_t row = Song.Row;
    const uint64_t ticks = Timer.ticksTaken;
    std::vector<RegisterWrite> expected;
    {
        PortLog log;
        ForceTickAtServiceCall(GetParam().at);
        StopPlayer();
        ForceTickAtServiceCall(0);
        const std::vector<PortWriteSeen> writes = log.Take();
        for (const PortWriteSeen& w : writes) ASSERT_TRUE(w.port == 0x388 || w.port == 0x389 || w.port == 0x20);
        const std::vector<RegisterWrite> registers = PortLog::Registers(writes);
        DefaultAll();
        expected = log.TakeRegisters();
        EXPECT_EQ(registers, expected);  // DefaultAll's pairs alone, none split or added
    }
    EXPECT_EQ(Song.Row, row);
    const uint64_t waited = GetParam().ticksBefore % 2 == 0 ? 1 : 0;
    EXPECT_EQ(Timer.ticksTaken - ticks, waited + 1) << "the extra tick came";
}

std::vector<StopCase> StopCases() {
    // DefaultAll makes 9 x 13 x 8 service calls and the unhook one more. With
    // Tick at 0 the wait comes first: its halt, and the end of interrupt of the tick it waits for.
    constexpr uint64_t Window = 9 * 13 * 8 + 1;
    std::vector<StopCase> cases;
    for (uint64_t at = 1; at <= Window; ++at) cases.push_back({"Tick1ExtraAtCall" + std::to_string(at), 3, at});
    for (uint64_t at = 3; at <= Window + 2; ++at) cases.push_back({"Tick0ExtraAtCall" + std::to_string(at), 4, at});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(EveryServiceCall, StopWindow, ::testing::ValuesIn(StopCases()), RowName());
}  // namespace
