// The light show as the headless host records it: the lock bits and flushes
// every 70 ms, the lights changing at the flush, and the Shift test once a cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "machine/pc/pc_core.h"
#include "support/named_rows.h"
#include "support/launcher.h"

namespace {
constexpr uint64_t Step = 70 * PitHz / 1000;  // one step's wait of 70 ms in clock cycles
constexpr uint64_t Cycle = 6 * Step;

struct Event {
    uint64_t time;
    uint32_t value;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) { return out << "{" << e.time << ", " << e.value << "}"; }

struct LightShow : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    uint64_t textTime = 0;  // the display became text: the closing starts
    int exitCode = -1;
    uint64_t showEnd = 0;   // the light show's last flush; the ending (music stopped, final line) follows

    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }

    // Every run ends the roll with a key at frame 1, so the closing starts at the same time in each.
    void Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--key-at", "1", "--trace", "trace.txt"});
        const ProgramRun run = RunProgram(INTRO_BINARY, args, dir);
        exitCode = run.exitCode;
        ASSERT_EQ(run.exitCode, 0) << run.err;
        textTime = TimeOf(TraceLines(dir + "/trace.txt", "mode").back());
        showEnd = TimeOf(TraceLines(dir + "/trace.txt", "flush").back());
    }
    static uint64_t TimeOf(const std::string& line) {
        std::istringstream in(line);
        std::string kind;
        uint64_t time = 0;
        in >> kind >> time;
        return time;
    }
    // Lines of one kind from the closing's start on, as time since then and value (hex for flags and lights).
    std::vector<Event> Events(const std::string& kind, uint32_t mask = 0xFFFF) {
        std::vector<Event> events;
        for (const auto& line : TraceLines(dir + "/trace.txt", kind)) {
            std::istringstream in(line);
            std::string k, value;
            uint64_t time = 0;
            in >> k >> time >> value;
            if (time < textTime) continue;
            const uint32_t v = static_cast<uint32_t>(std::stoul(value, nullptr, kind == "flush" ? 10 : 16));
            events.push_back({time - textTime, v & mask});
        }
        return events;
    }
    // A time of the closing, in seconds of the machine's clock, as the host options take it.
    std::string At(double cycles) {
        char text[40];
        std::snprintf(text, sizeof text, "%.9f", (static_cast<double>(textTime) + cycles) / static_cast<double>(PitHz));
        return text;
    }
    // The closing's start time, from a run that holds Shift from the start.
    void FindStart() { Run({"--shift-at", "0"}); }
    size_t Flushes() { return Events("flush").size(); }
};

TEST_F(LightShow, ShiftHeldFromTheStartStillRunsOneWholeCycle) {
    Run({"--shift-at", "0"});
    const std::vector<Event> locks = {{0, 0x20}, {Step, 0}, {2 * Step, 0x40}, {3 * Step, 0}, {4 * Step, 0x10}, {5 * Step, 0}};
    std::vector<Event> lockChanges;
    for (const Event& e : Events("flags", 0x70))
        if (lockChanges.empty() || lockChanges.back().value != e.value) lockChanges.push_back(e);
    EXPECT_EQ(lockChanges, locks);
    std::vector<Event> flushes;
    for (uint64_t k = 1; k <= 6; ++k) flushes.push_back({k * Step, 0});
    EXPECT_EQ(Events("flush"), flushes);
    // Each light changes at the flush after its lock, one change every 70 ms: Num 2, Caps 4, Scroll 1.
    const std::vector<Event> lights = {{Step, 2}, {2 * Step, 0}, {3 * Step, 4}, {4 * Step, 0}, {5 * Step, 1}, {6 * Step, 0}};
    EXPECT_EQ(Events("lights"), lights);
    EXPECT_EQ(showEnd - textTime, Cycle);
}

struct ShiftCase {
    const char* name;
    const char* option;
};
class EitherShift : public LightShow, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(EitherShift, HeldFromWithinACycleEndsTheShowAtThatCyclesEnd) {
    FindStart();
    Run({GetParam().option, At(2.4 * Cycle)});
    EXPECT_EQ(Flushes(), 18u);
    EXPECT_EQ(showEnd - textTime, 3 * Cycle);
    EXPECT_EQ(Events("flags", 0x70).back().value, 0u);  // all three locks off
    EXPECT_EQ(Events("lights").back().value, 0u);
}

INSTANTIATE_TEST_SUITE_P(LeftAndRight, EitherShift,
                         ::testing::Values(ShiftCase{"Left", "--shift-at"}, ShiftCase{"Right", "--right-shift-at"}),
                         RowName());

TEST_F(LightShow, AShiftPressedAndReleasedBetweenTwoCycleEndsIsNotSeen) {
    FindStart();
    Run({"--shift-at", At(1.05 * Cycle), "--shift-release-at", At(1.95 * Cycle), "--right-shift-at", At(3.5 * Cycle)});
    // The left Shift was down for most of the second cycle but not at its end.
    EXPECT_EQ(Flushes(), 24u);
    EXPECT_EQ(showEnd - textTime, 4 * Cycle);
}

TEST_F(LightShow, KeystrokesAreThrownAwayAtTheNextFlushAndEndNothing) {
    FindStart();
    // A second key from the credit roll is still waiting when the closing starts.
    Run({"--key-at", "2", "--key-at-time", At(2.2 * Step), "--key-at-time", At(2.9 * Step), "--key-at-time",
         At(7.5 * Step), "--shift-at", At(1.5 * Cycle)});
    std::vector<uint32_t> discarded;
    for (const Event& e : Events("flush")) discarded.push_back(e.value);
    std::vector<uint32_t> expected(12, 0);
    expected[0] = 1;  // the roll's leftover
    expected[2] = 2;  // the two typed during the third step
    expected[7] = 1;
    EXPECT_EQ(discarded, expected);
}

TEST_F(LightShow, LightsLitBeforeTheShowStayLitUntilTheStepThatTurnsThemOff) {
    Run({"--locks-on", "num,caps,scroll", "--shift-at", "0"});
    const std::vector<Event> lights = {{2 * Step, 4 | 1}, {4 * Step, 1}, {6 * Step, 0}};
    EXPECT_EQ(Events("lights"), lights);
    EXPECT_EQ(Events("flags", 0x70).back().value, 0u);
}
}  // namespace
