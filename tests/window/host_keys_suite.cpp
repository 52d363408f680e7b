// The window's own keys (pause, sound, their signs, what reaches the machine)
// and the window's first size.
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

#include "machine/window/window_titles.h"
#include "support/output_checks.h"
#include "support/named_rows.h"
#include "support/png_pixels.h"
#include "support/launcher.h"
#include "window/window_run.h"

namespace {
// --- The host's keys and the window's first size -------------------------------

// The frame lines of a trace: each one's machine time, in order.
std::vector<uint64_t> FrameTimes(const std::string& trace) {
    std::vector<uint64_t> times;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long frame = 0, time = 0;
        if (std::sscanf(line.c_str(), "frame %llu %llu", &frame, &time) == 2) times.push_back(time);
    }
    return times;
}

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The window's sound through SDL's disk driver, which takes it at the real rate into a file.
struct SoundRun : WindowRun {
    void Start(const std::vector<std::string>& args) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir + "/played.raw").c_str(), 1);
        pid = StartProgram(INTRO_BINARY, args, dir);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        window = WaitForWindow();
    }
    void Keys(const std::string& keys) { Shell("xdotool windowfocus --sync " + window + " key " + keys); }
    std::string window;
};

// Paused, the machine presents no frame and the speaker gets silence; resumed,
// its clock goes on from where it stood: the time paused is no machine time.
TEST_F(SoundRun, PauseStopsTheClockAndTheSound) {
    Start({"--trace", "trace.txt"});
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 70 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    Keys("alt+Pause");
    ASSERT_FALSE(Shell("timeout 10 xdotool search --sync --name 'KORVEL - paused' 2>/dev/null | head -n 1").empty());
    usleep(500000);  // what was under way when the key came
    const size_t frames = FrameTimes(LiveTrace()).size();
    const size_t played = ReadWholeFile(dir + "/played.raw").size();
    usleep(2000000);
    EXPECT_EQ(FrameTimes(LiveTrace()).size(), frames) << "frames while paused";
    const std::string silence = ReadWholeFile(dir + "/played.raw").substr(played);
    EXPECT_EQ(silence.find_first_not_of('\0'), std::string::npos) << "sound while paused";
    Keys("ctrl+F8");
    ASSERT_FALSE(Shell("timeout 10 xdotool search --sync --name '^KORVEL$' 2>/dev/null | head -n 1").empty());
    for (int waited = 0; waited < 20000 && FrameTimes(LiveTrace()).size() < frames + 35; waited += 20) usleep(20000);
    Keys("ctrl+F9");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    const std::vector<uint64_t> times = FrameTimes(ReadWholeFile(dir + "/trace.txt"));
    ASSERT_GT(times.size(), frames + 35) << "the show did not go on when resumed";
    // Two seconds paused; a loaded machine moves its clock up by far less between two frames.
    uint64_t longest = 0;
    for (size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
    EXPECT_LT(longest, 1193182u) << "the clock jumped over the pause";
}

// The speaker's samples line up with the WAV's only while the machine keeps
// real time: one that falls behind gives the device less than a buffer, and
// silence fills the rest. So this runs alone, and not under ThreadSanitizer.
struct RealTimeSoundRun : SoundRun {
    void SetUp() override {
        if (INTRO_THREAD_SANITIZER) GTEST_SKIP() << "the machine cannot keep real time under ThreadSanitizer";
        SoundRun::SetUp();
    }
};

// The volume and mute keys change what the speaker gets, a step of 10 at a
// time, from --volume on; the WAV keeps the chip's own samples throughout.
TEST_F(RealTimeSoundRun, VolumeKeysChangeTheSpeakerNeverTheWav) {
    Start({"--volume", "30", "--wav", "show.wav", "--trace", "trace.txt"});
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 70 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    for (const char* key : {"ctrl+F12", "ctrl+F10", "ctrl+F10", "--delay 300 ctrl+F11 ctrl+F11", "ctrl+F9"}) {
        usleep(700000);
        Keys(key);
    }
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    const std::string wavFile = ReadWholeFile(dir + "/show.wav");
    ASSERT_TRUE(WavIsWhole(dir + "/show.wav"));
    const std::vector<int16_t> wav = Samples(wavFile.substr(wavFile.find("data") + 8));
    const std::vector<int16_t> speaker = Samples(ReadWholeFile(dir + "/played.raw"));
    // Each loud sample tells the level it was played at; the last moments are the fade at the close.
    std::vector<int> levels;
    const size_t compared = std::min(wav.size(), speaker.size()) - 2000;
    for (size_t i = 0; i < compared; ++i) {
        if (std::abs(wav[i]) < 200) continue;
        int level = -1;
        for (int l = 0; l <= 100 && level < 0; l += 10)
            if (speaker[i] == wav[i] * l / 100) level = l;
        ASSERT_GE(level, 0) << "sample " << i << ": " << speaker[i] << " for the chip's " << wav[i];
        if (levels.empty() || levels.back() != level) levels.push_back(level);
    }
    EXPECT_EQ(levels, (std::vector<int>{30, 40, 0, 40, 30, 20}));
}

// The window's own keys, their Ctrl or Alt included, never reach the machine:
// a window run given them has the shift-and-lock states of the headless run
// of the same show keys (none here); a Ctrl held into a key of the show's reaches it with that key.
struct HostKeysCase {
    const char* name;
    const char* keys;                     // xdotool's words, before the Ctrl+F9 that ends every run
    std::vector<std::string> machineGets; // the states beyond the headless run's
};
class HostKeysInTheTrace : public WindowRun, public ::testing::WithParamInterface<HostKeysCase> {};

TEST_P(HostKeysInTheTrace, AreTheHeadlessRunsStates) {
    const HostKeysCase& c = GetParam();
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "5", "--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 20 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window + " " + c.keys + " sleep 0.3 key ctrl+F9");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(RunProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "140", "--trace", "headless.txt"}, dir).exitCode, 0);
    std::vector<std::string> expected = TraceStates(dir + "/headless.txt");
    expected.insert(expected.end(), c.machineGets.begin(), c.machineGets.end());
    EXPECT_EQ(TraceStates(dir + "/trace.txt"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Window, HostKeysInTheTrace,
    ::testing::Values(HostKeysCase{"Quit", "", {}},
                      HostKeysCase{"PauseAndResume", "key ctrl+F8 sleep 0.3 key ctrl+F8", {}},
                      HostKeysCase{"AltPause", "key alt+Pause sleep 0.3 key alt+Pause", {}},
                      HostKeysCase{"MuteAndUnmute", "key ctrl+F10 ctrl+F10", {}},
                      HostKeysCase{"VolumeDownAndUp", "key ctrl+F11 ctrl+F12", {}},
                      HostKeysCase{"CtrlHeldThroughTwoHostKeys", "keydown ctrl key F11 key F12 keyup ctrl", {}},
                      HostKeysCase{"FullscreenAndBack", "key alt+Return sleep 0.3 key alt+Return", {}},
                      HostKeysCase{"Screenshot", "key ctrl+F5", {}},
                      // Shift ends no roll, so the show's states stay the roll's; each is held longer than the roll's
                      // look at them. The Ctrl comes with the Shift, the key that said it was the show's.
                      HostKeysCase{"CtrlWithAShowKeyIsTheMachines",
                                   "keydown ctrl sleep 0.7 keydown shift sleep 0.7 keyup shift sleep 0.7 keyup ctrl",
                                   {"flags 0106", "flags 0104", "flags 0000"}}),
    RowName());

// The window says what a host key did, in the lights' strip at the picture's
// left: "paused" for as long as the pause, "muted" for a while over it, then
// "paused" again, nothing once resumed. Nothing else of the window changes
// with it, and a picture taken meanwhile has none of it. Xvfb has no window
// manager to make a window fullscreen: a window the screen's size has its layout.
struct SignCase {
    const char* name;
    std::vector<std::string> size;   // the window's options
    uint32_t width, height;          // its size
    const char* renderDriver;        // SDL_RENDER_DRIVER; nullptr: the window's own pixels
};
class WindowSign : public WindowRun, public ::testing::WithParamInterface<SignCase> {};

// The picture with a box of it made black.
Picture Blanked(Picture picture, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    for (uint32_t row = y; row < y + height && row < picture.height; ++row)
        for (uint32_t column = x; column < x + width && column < picture.width; ++column)
            for (int c = 0; c < 3; ++c) picture.rgb[(static_cast<size_t>(row) * picture.width + column) * 3 + c] = 0;
    return picture;
}

bool Black(const Picture& picture) { return std::all_of(picture.rgb.begin(), picture.rgb.end(), [](uint8_t v) { return v == 0; }); }

TEST_P(WindowSign, ShowsWhatTheKeyDidAndNothingElse) {
    const SignCase& c = GetParam();
    std::vector<std::string> args = c.size;
    args.insert(args.end(), {"--timer-seed", "5", "--trace", "trace.txt"});
    if (c.renderDriver != nullptr) setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    pid = StartProgram(INTRO_BINARY, args, dir);
    unsetenv("SDL_RENDER_DRIVER");
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("timeout 10 xdotool windowmove --sync " + window + " 0 0");
    ASSERT_TRUE(WaitForTrace("frame 70 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    const std::string paused = PausedWindowTitle(), muted = MutedWindowTitle();
    auto grab = [&](const std::string& title) {
        Picture picture;
        if (std::system((std::string(WINDOW_PICTURE_BINARY) + " '" + title + "' '" + dir + "/w.ppm'").c_str()) == 0)
            ReadPpm(dir + "/w.ppm", picture);
        std::remove((dir + "/w.ppm").c_str());
        return picture;
    };
    auto keys = [&](const std::string& words) { Shell("xdotool windowfocus --sync " + window + " " + words); };
    // The picture's box as the window lays it out, the strip under it, the sign's half of the strip.
    const uint32_t pictureHeight = std::min(c.height - 16, c.width * 3 / 4), pictureWidth = pictureHeight * 4 / 3;
    const uint32_t x = (c.width - pictureWidth) / 2, y = (c.height - 16 - pictureHeight) / 2, strip = y + pictureHeight;
    auto sign = [&](const Picture& p) { return CutOut(p, x, strip, pictureWidth / 2, 16); };
    // The window as it shows once `shown` holds of it (5 s at most, for a loaded machine), else as it was last.
    auto grabWhen = [&](const std::string& title, auto shown) {
        Picture picture = grab(title);
        for (int waited = 0; waited < 5000 && !(picture.width == c.width && shown(picture)); waited += 100) {
            usleep(100000);
            picture = grab(title);
        }
        return picture;
    };
    const Picture running = grab("KORVEL");
    keys("key ctrl+F8");
    const Picture pausedSign = grabWhen(paused, [&](const Picture& p) { return !Black(sign(p)); });
    keys("key ctrl+F5");
    keys("key ctrl+F10");
    const Picture mutedSign = grabWhen(paused, [&](const Picture& p) { return DifferingPixels(sign(p), sign(pausedSign)) > 0; });
    usleep(2000000);
    const Picture pausedAgain = grabWhen(paused, [&](const Picture& p) { return DifferingPixels(p, pausedSign) == 0; });
    keys("key ctrl+F8");
    const Picture resumed = grabWhen(muted, [&](const Picture& p) { return Black(sign(p)); });
    keys("key ctrl+F9");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    for (const Picture* p : {&running, &pausedSign, &mutedSign, &pausedAgain, &resumed}) {
        ASSERT_EQ(p->width, c.width);
        ASSERT_EQ(p->height, c.height);
    }
    EXPECT_TRUE(Black(sign(running))) << "a sign before any key";
    EXPECT_FALSE(Black(sign(pausedSign))) << "no sign while paused";
    EXPECT_TRUE(Black(sign(resumed))) << "a sign after the resume";
    // Outside the picture and the sign's place, the strip stays as it was (the lights).
    EXPECT_EQ(DifferingPixels(Blanked(Blanked(pausedSign, x, y, pictureWidth, pictureHeight), x, strip, pictureWidth / 2, 16),
                              Blanked(Blanked(running, x, y, pictureWidth, pictureHeight), x, strip, pictureWidth / 2, 16)),
              0u);
    // Paused, the picture stands: "muted" changes the sign's place alone, and "paused" comes back.
    EXPECT_GT(DifferingPixels(sign(mutedSign), sign(pausedSign)), 0u) << "Ctrl+F10 said nothing";
    EXPECT_EQ(DifferingPixels(Blanked(mutedSign, x, strip, pictureWidth / 2, 16), Blanked(pausedSign, x, strip, pictureWidth / 2, 16)), 0u);
    EXPECT_EQ(DifferingPixels(pausedAgain, pausedSign), 0u);
    // Ctrl+F5's picture, taken with the sign up, is the picture alone.
    Picture screenshot;
    ASSERT_TRUE(ReadPng(dir + "/intro-screenshot-1.png", screenshot)) << ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(DifferingPixels(screenshot, CutOut(pausedSign, x, y, pictureWidth, pictureHeight)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSign,
                         ::testing::Values(SignCase{"InItsFirstSize", {}, 960, 736, nullptr},
                                           SignCase{"ScreenSized", {"--window-size", "1280x1024"}, 1280, 1024, nullptr},
                                           SignCase{"ThroughARenderer", {}, 960, 736, "software"}),
                         RowName());

struct FirstSizeCase {
    const char* name;
    std::vector<std::string> option;
    int width, height;    // the window's
};
class FirstSize : public WindowRun, public ::testing::WithParamInterface<FirstSizeCase> {};

// The window opens at the size asked for, the picture the largest 4:3 in it above the lights' strip.
TEST_P(FirstSize, OpensAtThatSize) {
    const FirstSizeCase& c = GetParam();
    std::vector<std::string> args = c.option;
    args.insert(args.end(), {"--frames", "100", "--snapshot", "10=window.png"});
    pid = StartProgram(INTRO_BINARY, args, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    const std::string geometry = Shell("xdotool getwindowgeometry " + window + " | awk '/Geometry/ {print $2}'");
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(geometry, std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + "/window.png", picture));
    const int pictureHeight = std::min(c.height - 16, c.width * 3 / 4);
    EXPECT_EQ(picture.width, static_cast<uint32_t>(pictureHeight * 4 / 3));
    EXPECT_EQ(picture.height, static_cast<uint32_t>(pictureHeight));
}

INSTANTIATE_TEST_SUITE_P(Window, FirstSize,
                         ::testing::Values(FirstSizeCase{"ScaleTwo", {"--scale", "2"}, 640, 496},
                                           FirstSizeCase{"WindowSize", {"--window-size", "800x616"}, 800, 616}),
                         RowName());
}  // namespace
