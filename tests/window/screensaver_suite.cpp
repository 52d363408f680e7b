// The show as a screensaver, in a window made by the test and handed over as
// XScreenSaver hands its own (by id, or in XSCREENSAVER_WINDOW): the show's
// frames in that window, silence unless asked, and SIGTERM its plain end,
// leaving nothing behind. Run under xvfb-run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/png_pixels.h"

namespace {
// A black window of the test's own, as XScreenSaver opens one for its saver;
// closed when this goes.
struct HandedOverWindow {
    ScratchDirectory place;
    std::string title;
    int pid = -1;
    std::string id;   // 0x hex, as XScreenSaver writes it
    HandedOverWindow(const std::string& name, int width, int height) : title(name) {
        pid = StartProgram(SAVER_WINDOW_BINARY, {title, std::to_string(width), std::to_string(height)}, place.path);
        for (int waited = 0; waited < 10000 && id.empty(); waited += 20) {
            usleep(20000);
            const std::string out = ReadWholeFile(place.path + "/.stdout");
            if (!out.empty() && out.back() == '\n') id = out.substr(0, out.size() - 1);
        }
    }
    ~HandedOverWindow() {
        if (pid <= 0) return;
        kill(-pid, SIGTERM);
        FinishProgram(pid, 5000);
    }
    // What the X server shows in it now; an empty picture when it cannot be read.
    Picture Shown() const {
        Picture picture;
        const std::string path = place.path + "/window.ppm";
        if (std::system((std::string(WINDOW_PICTURE_BINARY) + " '" + title + "' '" + path + "' 2>/dev/null").c_str()) == 0)
            ReadPpm(path, picture);
        std::remove(path.c_str());
        return picture;
    }
};

bool AllBlack(const Picture& picture) {
    for (const uint8_t value : picture.rgb)
        if (value != 0) return false;
    return true;
}

// What the saver said, without the notice of SDL's disk sound driver (the test's stand-in for a sound card).
std::vector<std::string> Said(const std::string& err) {
    std::vector<std::string> said;
    for (const std::string& line : Lines(err))
        if (line.rfind("CRITICAL: ", 0) != 0) said.push_back(line);
    return said;
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) names.insert(entry->d_name);
        closedir(d);
    }
    return names;
}

// How the window reaches the saver.
enum class HandOver { ById, ByTheEnvironment, ByIdAfterRoot, NotAtAll };

// Starts the show as a screensaver in the window: the arguments after the way
// the window is handed over; XSCREENSAVER_WINDOW only for the saver's process.
int StartSaver(const HandedOverWindow& window, HandOver how, std::vector<std::string> args, const std::string& dir) {
    // XScreenSaver's settings preview a hack as `--root --window-id ID`: the window wins.
    std::vector<std::string> all = how == HandOver::ByIdAfterRoot ? std::vector<std::string>{"--root", "--window-id", window.id}
                                                                  : std::vector<std::string>{"--screensaver"};
    // The hack's own words: what XScreenSaver appends to the command of the installed hack.
    if (how == HandOver::ById) all.insert(all.end(), {"-window-id", window.id});
    if (how == HandOver::ByTheEnvironment) {
        all.push_back("-root");
        setenv("XSCREENSAVER_WINDOW", window.id.c_str(), 1);
    }
    all.insert(all.end(), args.begin(), args.end());
    const int pid = StartProgram(INTRO_BINARY, all, dir);
    unsetenv("XSCREENSAVER_WINDOW");
    return pid;
}

struct SaverCase {
    const char* name;
    HandOver how;
    bool sound;   // --sound: the tune plays
};
struct SaverEnds : ::testing::TestWithParam<SaverCase> {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
};

// XScreenSaver ends its saver with SIGTERM: that is no failure (code 0), and
// nothing is left of it, no file, no process; silent unless it was asked to play.
TEST_P(SaverEnds, DrawsInTheWindowAndSigtermEndsItWithNothingLeft) {
    const SaverCase& c = GetParam();
    HandedOverWindow window("handed over", 320, 256);
    ASSERT_FALSE(window.id.empty()) << "the test's window did not open";
    // Where a sound device would write what it plays.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/played.raw").c_str(), 1);
    const int pid = StartSaver(window, c.how, c.sound ? std::vector<std::string>{"--sound"} : std::vector<std::string>{}, dir);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (c.how == HandOver::NotAtAll) {
        // Its own window, as XScreenSaver's hacks open one when started by hand.
        const std::string own = "timeout 10 xdotool search --sync --onlyvisible --name '^KORVEL$' >/dev/null 2>&1";
        EXPECT_EQ(std::system(own.c_str()), 0) << ReadWholeFile(dir + "/.stderr");
    } else {
        bool drawn = false;
        Picture shown;
        for (int waited = 0; waited < 15000 && !drawn; waited += 100) {
            usleep(100000);
            shown = window.Shown();
            drawn = shown.width == 320 && !AllBlack(CutOut(shown, 0, 0, 320, 240));
        }
        EXPECT_TRUE(drawn) << "no frame of the show in the window handed over; " << ReadWholeFile(dir + "/.stderr");
        // No lights' strip: the 4:3 picture in the middle of the 320x256 window, black under it.
        if (drawn) {
            EXPECT_TRUE(AllBlack(CutOut(shown, 0, 248, 320, 8))) << "something is drawn under the picture";
        }
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(FinishProgram(pid, 5000), 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(Said(ReadWholeFile(dir + "/.stderr")), std::vector<std::string>{});
    errno = 0;
    EXPECT_FALSE(kill(-pid, 0) == 0 || errno != ESRCH) << "a process of the saver's group is left";
    std::set<std::string> expected = {".", "..", ".stdout", ".stderr", "TARVOLE.MIV"};
    if (c.sound) {
        EXPECT_GT(ReadWholeFile(dir + "/played.raw").size(), 0u) << "--sound played nothing";
        expected.insert("played.raw");
    }
    EXPECT_EQ(Names(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Saver, SaverEnds,
                         ::testing::Values(SaverCase{"ByIdSilent", HandOver::ById, false},
                                           SaverCase{"PreviewByIdAfterRoot", HandOver::ByIdAfterRoot, false},
                                           SaverCase{"ByTheEnvironmentWithSound", HandOver::ByTheEnvironment, true},
                                           SaverCase{"InAWindowOfItsOwn", HandOver::NotAtAll, false}),
                         RowName());

// The window handed over can change its size (XScreenSaver's, when a monitor
// changes): the picture fills the new size.
TEST(SaverWindow, PictureFollowsTheWindowsNewSize) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path;
    CopyFile(SONG_FILE, dir + "/TARVOLE.MIV");
    HandedOverWindow window("handed over", 320, 256);
    ASSERT_FALSE(window.id.empty()) << "the test's window did not open";
    const int pid = StartSaver(window, HandOver::ById, {}, dir);
    usleep(500000);
    ASSERT_EQ(std::system(("xdotool windowsize " + window.id + " 640 496").c_str()), 0);
    // Drawn beyond the old 320x240, in the new picture's lower right quarter.
    bool filled = false;
    for (int waited = 0; waited < 15000 && !filled; waited += 100) {
        usleep(100000);
        const Picture shown = window.Shown();
        filled = shown.width == 640 && !AllBlack(CutOut(shown, 320, 240, 320, 240));
    }
    EXPECT_TRUE(filled) << "the picture stayed at the window's first size; " << ReadWholeFile(dir + "/.stderr");
    kill(pid, SIGTERM);
    EXPECT_EQ(FinishProgram(pid, 5000), 0) << ReadWholeFile(dir + "/.stderr");
}

// SIGTERM is the screensaver's plain end, not a way to hide a failure: a
// picture of a frame the run never showed still fails it, in one line, code 1.
TEST(SaverSigterm, KeepsAFailedFilesCode) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path;
    CopyFile(SONG_FILE, dir + "/TARVOLE.MIV");
    HandedOverWindow window("handed over", 320, 256);
    ASSERT_FALSE(window.id.empty()) << "the test's window did not open";
    const int pid = StartSaver(window, HandOver::ById, {"--snapshot", "1000000=never.png"}, dir);
    usleep(500000);
    kill(pid, SIGTERM);
    EXPECT_EQ(FinishProgram(pid, 5000), 1) << ReadWholeFile(dir + "/.stderr");
    const std::vector<std::string> said = Lines(ReadWholeFile(dir + "/.stderr"));
    ASSERT_EQ(said.size(), 1u) << ReadWholeFile(dir + "/.stderr");
    EXPECT_NE(said[0].find("never.png"), std::string::npos) << said[0];
    EXPECT_EQ(Names(dir), (std::set<std::string>{".", "..", ".stdout", ".stderr", "TARVOLE.MIV"}));
}

// A window that is not there, or an id that is none, is a host failure: one line, code 1, no file.
struct NoWindowCase {
    const char* name;
    std::vector<std::string> args;
    const char* environment;   // XSCREENSAVER_WINDOW, or nullptr
    const char* said;
};
struct SaverWithoutItsWindow : ::testing::TestWithParam<NoWindowCase> {};

TEST_P(SaverWithoutItsWindow, SaysSoInOneLine) {
    const NoWindowCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string dir = scratch.path;
    if (c.environment != nullptr) setenv("XSCREENSAVER_WINDOW", c.environment, 1);
    const int pid = StartProgram(INTRO_BINARY, c.args, dir);
    unsetenv("XSCREENSAVER_WINDOW");
    EXPECT_EQ(FinishProgram(pid, 10000), 1);
    EXPECT_EQ(Lines(ReadWholeFile(dir + "/.stderr")), std::vector<std::string>{c.said});
    EXPECT_EQ(Names(dir), (std::set<std::string>{".", "..", ".stdout", ".stderr"}));
}

INSTANTIATE_TEST_SUITE_P(
    Saver, SaverWithoutItsWindow,
    ::testing::Values(NoWindowCase{"NoSuchWindow", {"--window-id", "0x1fffffff"}, nullptr, "intro: no X window 0x1fffffff to draw the screensaver in"},
                      NoWindowCase{"NoIdInTheEnvironment", {"--screensaver"}, "zz", "intro: XSCREENSAVER_WINDOW is not an X window's id: zz"}),
    RowName());

// A screensaver's keys are its daemon's: typed into its window of its own, a
// key and a held Shift, which end the roll and the show in a window, never
// reach the machine (no change of its shift-and-lock word, no text screen).
TEST(SaverKeys, NeverReachTheMachine) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path;
    CopyFile(SONG_FILE, dir + "/TARVOLE.MIV");
    const int pid = StartProgram(INTRO_BINARY, {"--screensaver", "--trace", "trace.txt"}, dir);
    const std::string find = "timeout 10 xdotool search --sync --onlyvisible --name '^KORVEL$' windowfocus --sync";
    ASSERT_EQ(std::system((find + " key space keydown shift sleep 1 keyup shift >/dev/null 2>&1").c_str()), 0)
        << ReadWholeFile(dir + "/.stderr");
    usleep(500000);
    kill(pid, SIGTERM);
    ASSERT_EQ(FinishProgram(pid, 5000), 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_FALSE(TraceLines(dir + "/trace.txt", "step").empty()) << "the show did not run";
    EXPECT_EQ(TraceLines(dir + "/trace.txt", "flags"), std::vector<std::string>{});
    EXPECT_EQ(TraceLines(dir + "/trace.txt", "text"), std::vector<std::string>{});
}

// The picture in the window handed over is the headless frame of the same
// machine time. Like the window's own picture tests, it needs a machine that
// keeps real time: it runs alone, and not under ThreadSanitizer.
struct DrawingCase {
    const char* name;
    HandOver how;
    const char* renderDriver;   // SDL_RENDER_DRIVER; nullptr: the window's own pixels
};
struct RealTimeSaverPicture : ::testing::TestWithParam<DrawingCase> {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void SetUp() override {
        if (INTRO_THREAD_SANITIZER) GTEST_SKIP() << "the machine cannot keep real time under ThreadSanitizer";
        CopyFile(SONG_FILE, dir + "/TARVOLE.MIV");
    }
};

TEST_P(RealTimeSaverPicture, IsTheHeadlessFrame) {
    const DrawingCase& c = GetParam();
    // 960x720, three times the mode in 4:3: the picture fills it, with no lights' strip.
    HandedOverWindow window("handed over", 960, 720);
    ASSERT_FALSE(window.id.empty()) << "the test's window did not open";
    if (c.renderDriver != nullptr) setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    // --frames ends it after the 140th frame, and the picture of that frame is taken once the
    // window shows it: the window keeps it, the last drawn.
    const int pid = StartSaver(window, c.how, {"--timer-seed", "777", "--frames", "140", "--snapshot", "140=window.png"}, dir);
    unsetenv("SDL_RENDER_DRIVER");
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    const ProgramRun headless =
        RunProgram(INTRO_BINARY, {"--timer-seed", "777", "--frames", "140", "--snapshot-scale", "3", "--snapshot", "140=headless.png"}, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    Picture expected;
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    const Picture shown = window.Shown();
    ASSERT_EQ(shown.width, 960u);
    ASSERT_EQ(shown.height, 720u);
    ASSERT_FALSE(AllBlack(expected));
    EXPECT_EQ(DifferingPixels(shown, expected), 0u);
}

INSTANTIATE_TEST_SUITE_P(RealTime, RealTimeSaverPicture,
                         ::testing::Values(DrawingCase{"ByIdInItsPixels", HandOver::ById, nullptr},
                                           DrawingCase{"ByTheEnvironmentThroughARenderer", HandOver::ByTheEnvironment, "software"},
                                           DrawingCase{"ByIdThroughOpenGl", HandOver::ById, "opengl"}),
                         RowName());
}  // namespace
