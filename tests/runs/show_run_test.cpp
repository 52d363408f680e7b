// Whole runs of the built programs on the headless host.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/named_rows.h"
#include "support/launcher.h"

namespace {
// Each test gets a directory of its own, where the song copy, the trace and the captured output
// all land. scratch stands before dir because dir copies its path, and members are initialised in
// declaration order.
struct ShowRun : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void WithSong() { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
    ProgramRun Run(const char* program, std::vector<std::string> args) {
        // The trace options go to the front so that a "--" among a test's own arguments cannot
        // turn them into plain arguments.
        args.insert(args.begin(), {"--trace", "trace.txt"});
        return RunProgram(program, args, dir);
    }
    std::vector<std::string> Trace(const std::string& kind = "") { return TraceLines(dir + "/trace.txt", kind); }
    // Gives the number of lines when no line is of that kind, so a missing kind counts as later
    // than any present one. The space after kind keeps a longer word with the same beginning from
    // matching.
    size_t FirstIndexOf(const std::string& kind) {
        const auto lines = Trace();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(kind + " ", 0) == 0) return i;
        return lines.size();
    }
    // The numbers are searched with a space on both sides, so a longer number that contains these
    // digits does not count.
    bool AnyFmWrite() {
        for (const auto& line : Trace("port"))
            if (line.find(" 388 ") != std::string::npos || line.find(" 389 ") != std::string::npos) return true;
        return false;
    }
};

TEST_F(ShowRun, StartUpRunsInItsOrder) {
    WithSong();
    const ProgramRun run = Run(INTRO_BINARY, {"--frames", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const size_t mode = FirstIndexOf("mode");
    const size_t palette = FirstIndexOf("palette");
    const size_t sample = FirstIndexOf("random");
    const size_t open = FirstIndexOf("open");
    const size_t frame = FirstIndexOf("frame");
    EXPECT_LT(mode, palette);
    EXPECT_LT(palette, sample);  // the stars are seeded after the palette
    EXPECT_LT(sample, open);
    EXPECT_LT(open, frame);
    // Also proves that frame lines exist: without any, FirstIndexOf would return the line count
    // and the comparison above would still hold.
    EXPECT_EQ(Trace("frame").size(), 3u);
    EXPECT_EQ(Trace("open")[0].substr(Trace("open")[0].find("TARVOLE")), "TARVOLE.MIV 0");
}

struct GateCase {
    const char* name;
    std::vector<std::string> args;
    bool runs;
};
class GatedProgram : public ShowRun, public ::testing::WithParamInterface<GateCase> {};

// Both outcomes exit with 0 and print nothing, so only the trace tells a run that played from one
// that stopped at the gate.
TEST_P(GatedProgram, RunsOnlyWithExactlyOneArgument) {
    WithSong();
    std::vector<std::string> args = {"--frames", "2"};
    // The case's arguments follow the host options. With "--frames 2 -- --frames" the second
    // --frames is therefore expected to count as the one plain argument.
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ProgramRun run = Run(INTRO_GATED_BINARY, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Trace("open").size(), GetParam().runs ? 1u : 0u);
    EXPECT_EQ(Trace("frame").size(), GetParam().runs ? 2u : 0u);
    EXPECT_EQ(Trace("mode").size(), 1u);     // still in the graphics mode
    EXPECT_EQ(Trace("palette").size(), 1u);
    if (!GetParam().runs) {
        EXPECT_FALSE(AnyFmWrite());
    }
}

// A lone argument of three spaces is expected to count as no argument.
INSTANTIATE_TEST_SUITE_P(Cases, GatedProgram,
                         ::testing::Values(GateCase{"NoArgument", {}, false}, GateCase{"SpacesOnly", {"   "}, false},
                                           GateCase{"TwoArguments", {"a", "b"}, false},
                                           GateCase{"OneArgument", {"x"}, true},
                                           GateCase{"OneAfterTheDoubleDash", {"--", "--frames"}, true}),
                         RowName());

TEST_F(ShowRun, IntroIgnoresItsArguments) {
    WithSong();
    const ProgramRun run = Run(INTRO_BINARY, {"--frames", "2", "a", "b", "c"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Trace("frame").size(), 2u);
}

TEST_F(ShowRun, MissingSongEndsSilentlyInGraphicsMode) {
    const ProgramRun run = Run(INTRO_BINARY, {"--frames", "5"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(Trace("open").size(), 1u);
    EXPECT_NE(Trace("open")[0].find("TARVOLE.MIV 2"), std::string::npos);
    EXPECT_FALSE(AnyFmWrite());
    // One mode line means that text mode was never restored; a run ended by a key leaves two.
    ASSERT_EQ(Trace("mode").size(), 1u);
    EXPECT_NE(Trace("mode")[0].find("graphics"), std::string::npos);
    EXPECT_TRUE(Trace("frame").empty());
}

TEST_F(ShowRun, NoMemoryForTheDepthBufferIsRuntimeError203) {
    WithSong();
    const ProgramRun run = Run(INTRO_BINARY, {"--memory-kb", "63"});
    EXPECT_EQ(run.exitCode, 203);
    EXPECT_EQ(run.out, "Runtime error 203 at CreateDepthBuffer.\n");
    EXPECT_TRUE(Trace("mode").empty());  // before the display changed
    // A missing song still leaves an open line, so none at all means the run stopped before it
    // tried the file.
    EXPECT_TRUE(Trace("open").empty());
}

TEST_F(ShowRun, KeyEndsTheRollAfterOneFrameForEachLineLeft) {
    WithSong();
    // No --frames limit is given, so the key has to end the run.
    const ProgramRun run = Run(INTRO_BINARY, {"--key-at", "300", "--shift-at", "10"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto frames = Trace("frame");
    ASSERT_FALSE(frames.empty());
    // Frames 301 to 343 are those 43 lines. The space at the end of the compared text rules out a
    // longer number such as 3430.
    EXPECT_EQ(frames.back().substr(0, 10), "frame 343 ");  // frame 300 ends line 2, then 43 lines of one frame
    const auto modes = Trace("mode");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_NE(modes[1].find("text"), std::string::npos);
    EXPECT_EQ(Trace("exit").back().substr(Trace("exit").back().rfind(' ')), " 0");
}

TEST_F(ShowRun, SameInputsGiveTheSameRun) {
    WithSong();
    std::string traces[2], pictures[2];
    for (int i = 0; i < 2; ++i) {
        const ProgramRun run =
            Run(INTRO_BINARY, {"--timer-seed", "4321", "--frames", "600", "--snapshot", "last=last.png"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Both runs write to the same names, so the files are read before the next run replaces
        // them.
        traces[i] = ReadWholeFile(dir + "/trace.txt");
        pictures[i] = ReadWholeFile(dir + "/last.png");
    }
    // Two empty strings would also compare equal, so the contents are checked before the runs are
    // compared.
    EXPECT_FALSE(traces[0].empty());
    EXPECT_GT(pictures[0].size(), 100u);
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(pictures[0], pictures[1]);
}
}  // namespace
