// A headless run with nothing to end it (no --frames, no scripted key and
// Shift) says so in one line at its start, so that it never seems to hang;
// a run that ends by itself says nothing of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/scratch.h"

namespace {
constexpr int HangMs = 60000;
const std::string Said = "intro: no window: the show runs until Ctrl+C (--frames N ends it after N frames)";

struct EndlessCase {
    const char* name;
    std::vector<std::string> args;  // after --headless
    bool song;                      // the current folder has it
    bool endless;                   // the line is said, and only Ctrl+C ends the run
};

class EndlessRun : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessRun, SaysAtTheStartThatItRunsUntilCtrlC) {
    const EndlessCase& c = GetParam();
    ScratchDirectory scratch;
    if (c.song) CopyFile(SONG_FILE, scratch.path + "/TARVOLE.MIV");
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const int pid = StartProgram(INTRO_BINARY, args, scratch.path);
    int code = -1;
    if (c.endless) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
        while (ReadWholeFile(scratch.path + "/.stderr").find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(WaitForProgram(pid, 0), -1) << "an endless run ended by itself";
        kill(pid, SIGINT);
    }
    code = FinishProgram(pid, HangMs);
    EXPECT_EQ(code, c.endless ? 130 : 0);
    const std::vector<std::string> lines = Lines(ReadWholeFile(scratch.path + "/.stderr"));
    if (c.endless) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], Said);
    } else {
        for (const std::string& line : lines) EXPECT_EQ(line.find("Ctrl+C"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EndlessRun,
                         ::testing::Values(EndlessCase{"NothingToEndIt", {}, true, true},
                                           EndlessCase{"AKeyButNoShift", {"--key-at", "10"}, true, true},
                                           EndlessCase{"ShiftButNoKey", {"--shift-at", "1"}, true, true},
                                           EndlessCase{"FramesEndIt", {"--frames", "5"}, true, false},
                                           EndlessCase{"AKeyAndShiftEndIt", {"--key-at", "10", "--shift-at", "1"}, true, false},
                                           // Without its song the show ends at once: no promise of a long run.
                                           EndlessCase{"NoSong", {}, false, false}),
                         RowName());
}  // namespace
