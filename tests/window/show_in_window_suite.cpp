// The show in a real window, on a virtual X display (run under xvfb-run): its
// pictures and sound against the headless run's, the keys that end the roll
// and the show, and the simple ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/output_checks.h"
#include "support/named_rows.h"
#include "support/png_pixels.h"
#include "support/launcher.h"
#include "window/window_run.h"

namespace {


TEST_F(RealTimeRun, WindowShowsTheHeadlessPictureOfTheSameFrame) {
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "777", "--frames", "300", "--snapshot", "300=window.png"}, dir);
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
    // The lock lights sit in the bottom right corner, over the picture.
    EXPECT_EQ(DifferingPixels(window, expected, {80, 20}), 0u);
}

// Drawn through a renderer, as with a graphics card, the window shows the
// headless picture of the same moment too (its own pixels are tested above): a
// frame of the roll, and the text screen left standing at the show's end.
struct DrawingCase {
    const char* name;
    const char* renderDriver;  // SDL_RENDER_DRIVER
    bool atTheEnd;             // the text screen after the show has ended, else frame 300
};
struct WindowDrawing : RealTimeRun, ::testing::WithParamInterface<DrawingCase> {};

TEST_P(WindowDrawing, ShowsTheHeadlessPicture) {
    const DrawingCase& c = GetParam();
    const std::vector<std::string> run = c.atTheEnd ? std::vector<std::string>{"--timer-seed", "9", "--key-at", "1", "--shift-at", "1"}
                                                    : std::vector<std::string>{"--timer-seed", "777", "--frames", "300"};
    const std::string shot = c.atTheEnd ? "last" : "300";
    std::vector<std::string> windowArgs = run, headlessArgs = run;
    windowArgs.insert(windowArgs.end(), {"--snapshot", shot + "=window.png"});
    headlessArgs.insert(headlessArgs.end(), {"--snapshot-scale", "3", "--snapshot", shot + "=headless.png"});
    setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    pid = StartProgram(INTRO_BINARY, windowArgs, dir);
    unsetenv("SDL_RENDER_DRIVER");
    if (c.atTheEnd) {
        // The last screen stays in the window until it is closed.
        for (int waited = 0; waited < 30000 && ReadWholeFile(dir + "/window.png").empty(); waited += 20) usleep(20000);
        ASSERT_FALSE(ReadWholeFile(dir + "/window.png").empty()) << ReadWholeFile(dir + "/.stderr");
        ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " 'KORVEL - the show has ended: press a key or close the window'").c_str()), 0);
    }
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    const ProgramRun headless = RunProgram(INTRO_BINARY, headlessArgs, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;

    Picture window, expected;
    ASSERT_TRUE(ReadPng(dir + "/window.png", window));
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    ASSERT_EQ(window.width, 960u);
    ASSERT_EQ(window.height, 720u);
    ASSERT_EQ(expected.width, window.width);
    ASSERT_EQ(expected.height, window.height);
    EXPECT_EQ(DifferingPixels(window, expected), 0u);
}

INSTANTIATE_TEST_SUITE_P(RealTime, WindowDrawing,
                         ::testing::Values(DrawingCase{"GraphicsThroughARenderer", "software", false},
                                           DrawingCase{"TextAtTheEndThroughARenderer", "software", true}),
                         RowName());

// The sound device's clock drives the machine, and every register write reaches
// the chip before its samples are made: the window plays the headless audio.
TEST_F(RealTimeRun, SoundIsTheHeadlessAudioSampleForSample) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/played.raw").c_str(), 1);
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "700"}, dir);
    const int code = WaitForProgram(pid, 30000);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(RunProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "700", "--wav", "show.wav"}, dir).exitCode, 0);

    const std::string played = ReadWholeFile(dir + "/played.raw");
    const std::string wav = ReadWholeFile(dir + "/show.wav");
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::string expected = wav.substr(data + 8);
    // Ten seconds of sound; the last moments of the window's are its fade to silence.
    ASSERT_GT(played.size(), 2u * 49716 * 9);
    const size_t compared = std::min(played.size(), expected.size()) - 2 * 2000;
    size_t firstDifference = 0;
    while (firstDifference < compared && played[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, compared) << "the sound parts from the headless audio at sample " << firstDifference / 2;
    EXPECT_NE(played.find_first_not_of('\0'), std::string::npos);
}

TEST_F(WindowRun, KeysEndTheRollAndShiftEndsTheShow) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window + " key space");
    ASSERT_TRUE(WaitForTrace(" text\n", 10000));
    Shell("xdotool keydown shift");
    // The final screen stays in the window until a key is pressed.
    EXPECT_FALSE(Shell("timeout 10 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1").empty());
    Shell("xdotool keyup shift");
    EXPECT_EQ(WaitForProgram(pid, 500), -1);
    Shell("xdotool key x");
    const int code = WaitForProgram(pid, 10000);
    EXPECT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
}

TEST_F(WindowRun, ClosingTheWindowEndsTheShowWithCodeZero) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " KORVEL").c_str()), 0);
    EXPECT_EQ(WaitForProgram(pid, 5000), 0);
    // The trace is whole: every line ends.
    const std::string trace = ReadWholeFile(dir + "/trace.txt");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
}

TEST_F(WindowRun, WindowHasTheDesktopEntrysClassAndItsOwnIcon) {
    pid = StartProgram(INTRO_BINARY, {}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    // The desktop entry's StartupWMClass, so that the desktop ties the window to its entry.
    EXPECT_EQ(Shell("xprop -id " + window + " WM_CLASS"), "WM_CLASS(STRING) = \"korvel\", \"korvel\"");
    EXPECT_NE(Shell("xprop -id " + window + " _NET_WM_ICON | head -c 200").find("Icon (64 x 64)"), std::string::npos);
    ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " KORVEL").c_str()), 0);
    EXPECT_EQ(WaitForProgram(pid, 5000), 0);
}

TEST_F(WindowRun, TerminationSignalEndsWithItsCode) {
    pid = StartProgram(INTRO_BINARY, {}, dir);
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
}

TEST_F(WindowRun, NoDisplayNamesTheHeadlessOption) {
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":9999", 1);
    pid = StartProgram(INTRO_BINARY, {"--frames", "3"}, dir);
    const int code = WaitForProgram(pid, 10000);
    setenv("DISPLAY", display.c_str(), 1);  // the tests after this one have the display again
    EXPECT_EQ(code, 1);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}
}  // namespace

namespace {
// Shift, Ctrl, Alt and the lock keys alone put no keystroke in the queue, so the
// credit roll goes on; a letter does end it. A lock key lights its light at once,
// as the keyboard's firmware did, without waiting for the program.
TEST_F(WindowRun, ShiftStateKeysAloneDoNotEndTheRoll) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window);
    for (const char* key : {"shift", "Shift_R", "ctrl", "Control_R", "alt", "Caps_Lock", "Num_Lock", "Scroll_Lock"})
        Shell(std::string("xdotool key ") + key);
    EXPECT_TRUE(WaitForTrace("\nlights ", 3000)) << "a lock key's light did not follow at once";
    // With a keystroke waiting, the rest of the list runs out at a frame a line and the text mode follows.
    EXPECT_FALSE(WaitForTrace(" text\n", 3000));
    // The desktop's lock states as they were.
    for (const char* key : {"Caps_Lock", "Num_Lock", "Scroll_Lock"}) Shell(std::string("xdotool key ") + key);
    Shell("xdotool key a");
    EXPECT_TRUE(WaitForTrace(" text\n", 10000));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
}
}  // namespace
