// intro_gated ending at its gate (no argument, or two) touches no song file:
// the song search looks at the current folder at the program's own open of
// the song, never before. Seen through strace, every file the run names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"

namespace {
struct GateCase {
    const char* name;
    std::vector<std::string> args;   // after the program's name
    bool opensTheSong;
    const char* said;                // its standard error
};
class SongGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(SongGate, TouchesTheSongOnlyAtTheProgramsOwnOpen) {
    const GateCase& c = GetParam();
    if (Shell("command -v strace") .empty()) GTEST_SKIP() << "no strace (tools/setup.sh installs it)";
    ScratchDirectory scratch;
    CopyFile(SONG_FILE, scratch.path + "/TARVOLE.MIV");
    std::vector<std::string> args = {"-f", "-qq", "-e", "trace=%file", "-o", scratch.path + "/calls.txt", INTRO_GATED_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string strace = Shell("command -v strace");
    // LeakSanitizer cannot look at a process that strace follows.
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string before = given != nullptr ? given : "";
    setenv("ASAN_OPTIONS", (before + (before.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    const int pid = StartProgram(strace, args, scratch.path);
    if (given != nullptr)
        setenv("ASAN_OPTIONS", before.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(FinishProgram(pid, 30000), 0) << ReadWholeFile(scratch.path + "/.stderr");
    const std::string calls = ReadWholeFile(scratch.path + "/calls.txt");
    ASSERT_FALSE(calls.empty());
    // The song by name, and the current folder listed for the name in another case.
    const bool touched = calls.find("TARVOLE.MIV") != std::string::npos || calls.find("\".\", O_RDONLY") != std::string::npos;
    EXPECT_EQ(touched, c.opensTheSong) << calls;
    EXPECT_EQ(ReadWholeFile(scratch.path + "/.stderr"), c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Gate, SongGate,
    ::testing::Values(GateCase{"NoArgument", {"--headless"}, false, ""},
                      GateCase{"TwoArguments", {"--headless", "--", "a", "b"}, false, ""},
                      GateCase{"TwoArgumentsWithAnOutput", {"--headless", "--trace", "t.txt", "--", "a", "b"}, true, ""},
                      GateCase{"OneArgumentPlays", {"--headless", "--frames", "2", "--", "a"}, true, ""}),
    RowName());
}  // namespace
