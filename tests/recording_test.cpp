// Recording the show to a video through ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "run_program.h"

namespace {
// Runs ffprobe through the shell and returns the bare CSV values it prints. Without output the
// string is empty, and std::stod in the duration checks then throws.
std::string Probe(const std::string& file, const char* entries) {
    const std::string command = std::string("ffprobe -v error -show_entries ") + entries + " -of csv=p=0 '" + file + "'";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[256];
    while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    if (p != nullptr) pclose(p);
    return out;
}

struct Recording : ::testing::Test {
    ScratchDirectory scratch;
    // Has to stay below scratch: members are initialised in order of declaration, and this one
    // copies the path.
    std::string dir = scratch.path;
    // The show is started with dir as its working directory, so the song is placed there before
    // each test.
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
};

TEST_F(Recording, VideoHasEveryFrameAt4To3WithTheSound) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "show.mkv", "--frames", "140"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(dir + "/show.mkv", "stream=codec_type,width,height,avg_frame_rate"),
              "video,960,720,70/1\naudio,0/0\n");
    // 140 frames at 70 a second are 2.0 seconds.
    const double seconds = std::stod(Probe(dir + "/show.mkv", "format=duration"));
    EXPECT_NEAR(seconds, 2.0, 0.05);
}

TEST_F(Recording, ClosingScreenIsRecordedToo) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "end.mp4", "--key-at", "10", "--shift-at", "1.5"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The roll ends after 54 frames; the closing then runs until its cycle after 1.5 s has ended.
    const double seconds = std::stod(Probe(dir + "/end.mp4", "format=duration"));
    EXPECT_GT(seconds, 1.5);
    // One light cycle is 6 * 70 = 420 ms. The roll ends at 54 / 70 = 0.77 s, so Shift is asked
    // about near 1.19 s and again near 1.61 s, where it is found held; the limit leaves room
    // beyond that.
    EXPECT_LT(seconds, 2.5);
}

TEST_F(Recording, MissingFfmpegIsOneLineAndExitCodeOne) {
    // The PATH setting applies to the show alone. Its error text goes to a file, so the pipe
    // carries only the exit code that echo prints.
    const std::string command = "cd '" + dir + "' && PATH=/nonexistent '" + INTRO_BINARY +
                                "' --record show.mp4 --frames 10 2>err.txt; echo $?";
    FILE* p = popen(command.c_str(), "r");
    char buffer[64] = {};
    ASSERT_NE(fgets(buffer, sizeof buffer, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::string(buffer), "1\n");
    const std::string err = ReadWholeFile(dir + "/err.txt");
    EXPECT_NE(err.find("ffmpeg"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(Recording, OnlyVideoFileNamesAreTaken) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "show.avi", "--frames", "10"}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(".mp4 or .mkv"), std::string::npos) << run.err;
}
}  // namespace
