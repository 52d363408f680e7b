// The show in a real window, on a virtual X display: what the window shows,
// keys typed into it, and the ways it ends. Run under xvfb-run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "png_pixels.h"
#include "run_program.h"

namespace {
// Runs a command through the shell and returns its standard output without trailing newlines and
// spaces, so a window id can be spliced straight into the next command. The exit status is
// dropped: a command that fails to start and one that prints nothing both give an empty string.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

struct WindowRun : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    int pid = -1;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
    // Runs after a failed assertion too, so a test that returns early leaves no program behind. A
    // negative result from the zero-length wait is taken as still running; the second wait
    // collects the killed process.
    void TearDown() override {
        if (pid > 0 && WaitForProgram(pid, 0) < 0) {
            kill(pid, SIGKILL);
            WaitForProgram(pid, 2000);
        }
    }
    std::string WaitForWindow() {
        // The --sync search blocks until a window matches, so timeout caps it at ten seconds. An
        // empty result means no window appeared, which is why callers assert on it before using
        // the id.
        return Shell("timeout 10 xdotool search --sync --onlyvisible --name '^KORVEL$' 2>/dev/null | head -n 1");
    }
    // Polls by rereading the whole trace every 20 ms. Only the sleeps are counted, so 10000 means
    // 500 looks and somewhat more real time.
    bool WaitForTrace(const std::string& text, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (ReadWholeFile(dir + "/trace.txt").find(text) != std::string::npos) return true;
            usleep(20000);
        }
        return false;
    }
};

TEST_F(WindowRun, WindowShowsTheHeadlessPictureOfTheSameFrame) {
    pid = StartWindowedProgram(INTRO_BINARY, {"--timer-seed", "777", "--frames", "300", "--snapshot", "300=window.png"}, dir);
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    const ProgramRun headless = RunProgram(
        INTRO_BINARY, {"--timer-seed", "777", "--frames", "300", "--snapshot-scale", "3", "--snapshot", "300=headless.png"}, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;

    Picture window, expected;
    ASSERT_TRUE(ReadPng(dir + "/window.png", window));
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    ASSERT_EQ(window.width, 960u);  // the window opens at 960x720, three times the mode in 4:3
    ASSERT_EQ(window.height, 720u);
    ASSERT_EQ(expected.width, window.width);
    ASSERT_EQ(expected.height, window.height);
    uint32_t differing = 0;
    // The equal sizes asserted above let one index serve both pictures. With 960x720 the skipped
    // corner is x from 880 and y from 700, 1600 pixels in all.
    for (uint32_t y = 0; y < window.height; ++y)
        for (uint32_t x = 0; x < window.width; ++x) {
            // The lock lights sit in the bottom right corner, over the picture.
            if (x >= window.width - 80 && y >= window.height - 20) continue;
            // Three bytes per pixel, row by row: x 10, y 2 gives (2 * 960 + 10) * 3 = 5790.
            const size_t i = (static_cast<size_t>(y) * window.width + x) * 3;
            // The comparison adds 0 or 1, so a pixel counts once however many of its channels
            // differ.
            differing += window.rgb[i] != expected.rgb[i] || window.rgb[i + 1] != expected.rgb[i + 1] ||
                         window.rgb[i + 2] != expected.rgb[i + 2];
        }
    EXPECT_EQ(differing, 0u);
}

// The sound device's clock drives the machine, and every register write reaches
// the chip before its samples are made: the window plays the headless audio.
TEST_F(WindowRun, SoundIsTheHeadlessAudioSampleForSample) {
#if INTRO_THREAD_SANITIZER
    GTEST_SKIP() << "the machine runs too slowly under ThreadSanitizer to keep ahead of the sound in real time";
#endif
    // SDL's disk driver writes the samples to a file instead of a device. The variables must be
    // set before the start, since the program inherits them.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/played.raw").c_str(), 1);
    pid = StartWindowedProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "700"}, dir);
    const int code = WaitForProgram(pid, 30000);
    // Cleared before the first assertion, which would leave the test on failure and pass the
    // settings on to later programs.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(RunProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "700", "--wav", "show.wav"}, dir).exitCode, 0);

    const std::string played = ReadWholeFile(dir + "/played.raw");
    const std::string wav = ReadWholeFile(dir + "/show.wav");
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    // Skips the four-byte chunk name and the four-byte length after it, leaving the samples.
    const std::string expected = wav.substr(data + 8);
    // Ten seconds of sound; the last moments of the window's are its fade to silence.
    ASSERT_GT(played.size(), 2u * 49716 * 9);
    // Sizes are in bytes and a sample takes two, so this leaves out the last 2000 samples, about
    // 40 ms at 49716 per second.
    const size_t compared = std::min(played.size(), expected.size()) - 2 * 2000;
    size_t firstDifference = 0;
    while (firstDifference < compared && played[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, compared) << "the sound parts from the headless audio at sample " << firstDifference / 2;
    // Two silent recordings would also match, so some byte must be nonzero.
    EXPECT_NE(played.find_first_not_of('\0'), std::string::npos);
}

TEST_F(WindowRun, KeysEndTheRollAndShiftEndsTheShow) {
    pid = StartWindowedProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    // Focus comes first because the key goes to whichever window holds it.
    Shell("xdotool windowfocus --sync " + window + " key space");
    ASSERT_TRUE(WaitForTrace(" text\n", 10000));
    // Shift stays down until the wait is over. The release precedes the check and is needed
    // because the display would otherwise keep the key pressed.
    Shell("xdotool keydown shift");
    const int code = WaitForProgram(pid, 10000);
    Shell("xdotool keyup shift");
    EXPECT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
}

TEST_F(WindowRun, ClosingTheWindowEndsTheShowWithCodeZero) {
    pid = StartWindowedProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " KORVEL").c_str()), 0);
    EXPECT_EQ(WaitForProgram(pid, 5000), 0);
    // The trace is whole: every line ends.
    const std::string trace = ReadWholeFile(dir + "/trace.txt");
    // Must stop the test here, as back() on an empty string is undefined.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
}

TEST_F(WindowRun, TerminationSignalEndsWithItsCode) {
    pid = StartWindowedProgram(INTRO_BINARY, {}, dir);
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    kill(pid, SIGTERM);
    // SIGTERM is 15 on Linux, so the expected code is 143, the number a shell reports for a
    // program ended by that signal.
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
}

TEST_F(WindowRun, NoDisplayNamesTheHeadlessOption) {
    setenv("DISPLAY", ":9999", 1);
    pid = StartWindowedProgram(INTRO_BINARY, {"--frames", "3"}, dir);
    const int code = WaitForProgram(pid, 10000);
    EXPECT_EQ(code, 1);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    // One newline means the error is a single line, with no other output around it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}
}  // namespace
