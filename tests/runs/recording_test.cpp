// Recording the show to a video through ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <cstdio>
#include <string>

#include "support/png_pixels.h"
#include "support/launcher.h"

namespace {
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
    std::string dir = scratch.path;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
};

TEST_F(Recording, VideoHasEveryFrameAt4To3WithTheSound) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "show.mkv", "--frames", "140"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(dir + "/show.mkv", "stream=codec_type,width,height,avg_frame_rate"),
              "video,960,720,70/1\naudio,0/0\n");
    const double seconds = std::stod(Probe(dir + "/show.mkv", "format=duration"));
    EXPECT_NEAR(seconds, 2.0, 0.05);
}

TEST_F(Recording, ClosingScreenIsRecordedToo) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "end.mp4", "--key-at", "10", "--shift-at", "1.5"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The roll ends after 54 frames; the closing then runs until its cycle after 1.5 s
    // has ended, and the final screen is held for three seconds.
    const double seconds = std::stod(Probe(dir + "/end.mp4", "format=duration"));
    EXPECT_GT(seconds, 4.5);
    EXPECT_LT(seconds, 5.5);
}

TEST_F(Recording, MissingFfmpegIsOneLineAndExitCodeOne) {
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
}  // namespace

namespace {
// The recording ends on the final screen, final line and all: its last frame, decoded,
// is the headless picture of the run's end within the codec's error.
TEST_F(Recording, LastFrameShowsTheFinalScreen) {
    const std::vector<std::string> script = {"--timer-seed", "4", "--key-at", "20", "--shift-at", "1.5"};
    std::vector<std::string> args = script;
    args.insert(args.end(), {"--record", "end.mkv"});
    const ProgramRun run = RunProgram(INTRO_BINARY, args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    args = script;
    args.insert(args.end(), {"--snapshot-scale", "3", "--snapshot", "last=end.png"});
    ASSERT_EQ(RunProgram(INTRO_BINARY, args, dir).exitCode, 0);
    const std::string decode = "cd '" + dir + "' && ffmpeg -v error -sseof -0.2 -i end.mkv -f rawvideo -pix_fmt rgb24 -y last.rgb";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const std::string frames = ReadWholeFile(dir + "/last.rgb");
    Picture expected;
    ASSERT_TRUE(ReadPng(dir + "/end.png", expected));
    ASSERT_GE(frames.size(), expected.rgb.size());
    ASSERT_EQ(frames.size() % expected.rgb.size(), 0u);
    const std::string last = frames.substr(frames.size() - expected.rgb.size());
    // The 22nd of the 25 text rows holds the final line: it is lit, and the video shows it.
    const size_t top = 21 * 720 / 25, bottom = 22 * 720 / 25;
    uint64_t lit = 0, difference = 0, count = 0;
    for (size_t y = top; y < bottom; ++y)
        for (size_t i = y * 960 * 3; i < (y + 1) * 960 * 3; ++i) {
            lit += expected.rgb[i] > 128;
            difference += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<uint8_t>(last[i])) - expected.rgb[i]));
            ++count;
        }
    EXPECT_GT(lit, 1000u) << "the final line is not in the headless picture";
    EXPECT_LT(static_cast<double>(difference) / static_cast<double>(count), 8.0) << "mean difference per colour byte";
}
}  // namespace
