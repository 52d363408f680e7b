/*
 * Checks the emulated PC's timer, keyboard buffer, memory allocation and file opening through free
 * functions. The machine's state is global, so each test calls StartHeadless before it uses the
 * machine. The timer tests then move the clock with AdvanceRunTo or WaitForInterrupt and reckon in
 * timer counts, where 65,536 counts make one tick.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "machine/run/run.h"
#include "machine/run/host_options.h"
#include "machine/pc/pc_core.h"
#include "support/scratch.h"

namespace {
TEST(Timer, TicksComeAtTheStandardRateAndCountOnTheFirmwareCounter) {
    StartHeadless(HostOptions{});
    AdvanceRunTo(PitHz * 10);
    // 1,193,182 / 65,536 ticks a second.
    EXPECT_EQ(Timer.firmwareTicks, PitHz * 10 / 65536);
}

namespace {
uint32_t HandlerRuns = 0;
TickVector Chained = 0;
void CountingHandler() {
    ++HandlerRuns;
    // The earlier handler is what counts firmware ticks, so without this call firmwareTicks would
    // not keep up with HandlerRuns.
    ChainTickVector(Chained);
    PortWrite(0x20, 0x20);
}
}  // namespace

TEST(Timer, HookChainsToTheEarlierHandlerAndUnhookRestoresIt) {
    StartHeadless(HostOptions{});
    HandlerRuns = 0;
    Chained = HookTimerTick(CountingHandler);
    AdvanceRunTo(65536 * 5);
    EXPECT_EQ(HandlerRuns, 5u);
    EXPECT_EQ(Timer.firmwareTicks, 5u);
    UnhookTimerTick();
    // The target is an absolute clock value: going from 5 periods to 8 lets three ticks pass after
    // the unhook, and only firmwareTicks grows.
    AdvanceRunTo(65536 * 8);
    EXPECT_EQ(HandlerRuns, 5u);
    EXPECT_EQ(Timer.firmwareTicks, 8u);
}

TEST(Timer, HaltJumpsToTheNextTick) {
    StartHeadless(HostOptions{});
    WaitForInterrupt();
    EXPECT_EQ(MachineClock(), 65536u);
    WaitForInterrupt();
    EXPECT_EQ(MachineClock(), 2u * 65536);
}

TEST(Timer, PhaseSeedMovesTheFirstTick) {
    HostOptions options;
    // The seed shortens the first period: 65,536 - 1,000 = 64,536 counts.
    options.timerSeed = 1000;
    StartHeadless(options);
    WaitForInterrupt();
    EXPECT_EQ(MachineClock(), 65536u - 1000);
}

TEST(Keyboard, TypeaheadHoldsFifteenKeystrokes) {
    StartHeadless(HostOptions{});
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(PushKeystroke(0x1E, 'a'));
    EXPECT_FALSE(PushKeystroke(0x1E, 'a'));
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(KeyWaiting());
        TakeKey();
    }
    EXPECT_FALSE(KeyWaiting());
}

TEST(Keyboard, ExtendedKeyIsTakenInTwoHalvesAndDiscardedWhole) {
    StartHeadless(HostOptions{});
    PushKeystroke(0x48, 0);  // cursor up
    // One TakeKey removes just the first half, so the second still counts as a waiting key.
    TakeKey();
    EXPECT_TRUE(KeyWaiting());
    DiscardTypeahead();
    EXPECT_FALSE(KeyWaiting());
}

TEST(Memory, AllocationFailsPastTheFreeMemory) {
    HostOptions options;
    // 64 KB is 65,536 bytes, so the first request takes everything and one further byte fails.
    options.memoryKb = 64;
    StartHeadless(options);
    EXPECT_TRUE(AllocateMemory(65536));
    EXPECT_FALSE(AllocateMemory(1));
}

TEST(Files, OnlyPlainNamesOfTheCurrentDirectoryOpen) {
    StartHeadless(HostOptions{});
    FileHandle file;
    EXPECT_EQ(OpenForReading("no-such-file.miv", file), 2);
    EXPECT_EQ(OpenForReading("/etc/passwd", file), 3);
    EXPECT_EQ(OpenForReading("../x", file), 3);
    EXPECT_EQ(OpenForReading(".", file), 3);
    // A backslash parts a path in the machine's own system as it does on Windows.
    EXPECT_EQ(OpenForReading("sub\\x", file), 3);
    // A directory of the song's name is no song file.
    const ScratchDirectory scratch;
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path + "/intro-dir-test"));
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path);
    EXPECT_EQ(OpenForReading("intro-dir-test", file), 5);
    EXPECT_EQ(file.slot, -1);
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(here);
}
}  // namespace
