// Every end of a run in a window leaves whole files.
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
// --- Every end of a run in a window leaves whole files ---------------------

constexpr const char* EndedTitle = "KORVEL - the show has ended: press a key or close the window";

// Close: as the window manager's close button; Destroy: the window destroyed under
// the program (`xdotool windowclose`), which Xlib reports as protocol errors.
enum class Act { Nothing, Close, Destroy, Key, Signal };

struct WindowEndCase {
    const char* name;
    std::vector<std::string> args;   // besides the three files
    Act act = Act::Nothing;
    const char* progress = "";       // acts once the live trace holds this; "" at the ended screen
    int signal = 0;
    int code = 0;
    size_t complaints = 0;           // lines on stderr, the notice of no sound aside
    const char* renderDriver = nullptr;  // SDL_RENDER_DRIVER: drawn through that renderer
    const char* keys = "x";          // what Act::Key types, as xdotool names the keys
};

class WindowEnd : public WindowRun, public ::testing::WithParamInterface<WindowEndCase> {};

TEST_P(WindowEnd, ExitsWithItsCodeAndLeavesWholeFiles) {
    const WindowEndCase& c = GetParam();
    std::vector<std::string> args = {"--wav", "show.wav", "--dro", "show.dro", "--trace", "trace.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.renderDriver != nullptr) setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    pid = StartProgram(INTRO_BINARY, args, dir);
    unsetenv("SDL_RENDER_DRIVER");
    std::string window;
    if (c.act != Act::Nothing) {
        if (*c.progress != '\0') {
            ASSERT_TRUE(WaitForTrace(c.progress, 30000)) << ReadWholeFile(dir + "/.stderr");
        } else {
            window = Shell("timeout 30 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1");
            ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
        }
    }
    switch (c.act) {
        case Act::Nothing: break;
        case Act::Close:
            ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " '" + (window.empty() ? "KORVEL" : EndedTitle) + "'").c_str()), 0);
            break;
        case Act::Destroy:
            if (window.empty()) window = WaitForWindow();
            ASSERT_FALSE(window.empty());
            Shell("xdotool windowclose " + window);
            break;
        case Act::Key:
            if (window.empty()) window = WaitForWindow();
            ASSERT_FALSE(window.empty());
            Shell("xdotool windowfocus --sync " + window + " key --delay 100 " + c.keys);
            break;
        case Act::Signal: kill(pid, c.signal); break;
    }
    const int code = WaitForProgram(pid, 30000);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(code, c.code) << err;
    EXPECT_EQ(Complaints(err).size(), c.complaints) << err;
    if (c.code == 1) {
        // Each output stands alone: the one that failed is not named, and the
        // others are whole (or, when the run was refused at the start, not there).
        struct stat info;
        for (const char* file : {"/x.png", "/x.bin"}) EXPECT_NE(stat((dir + file).c_str(), &info), 0) << file;
        EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
        if (stat((dir + "/show.wav").c_str(), &info) != 0) {
            for (const char* file : {"/show.dro", "/trace.txt"}) EXPECT_NE(stat((dir + file).c_str(), &info), 0) << file;
            return;
        }
    }
    EXPECT_TRUE(WavIsWhole(dir + "/show.wav"));
    EXPECT_TRUE(DroIsWhole(dir + "/show.dro"));
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

const std::vector<std::string> EndsBySelf = {"--key-at", "10", "--shift-at", "1"};
std::vector<std::string> EndsBySelfAnd(std::vector<std::string> more) {
    more.insert(more.begin(), EndsBySelf.begin(), EndsBySelf.end());
    return more;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WindowEnd,
    ::testing::Values(
        WindowEndCase{"FramesCounted", {"--frames", "200"}},
        WindowEndCase{"ShowExitThenAKey", EndsBySelf, Act::Key},
        WindowEndCase{"ShowExitThenTheWindowClosed", EndsBySelf, Act::Close},
        WindowEndCase{"WindowClosedInTheRoll", {}, Act::Close, "frame 100 "},
        WindowEndCase{"WindowClosedInTheClosing", {"--key-at", "10"}, Act::Close, " text\n"},
        WindowEndCase{"WindowDestroyedInTheRoll", {}, Act::Destroy, "frame 100 ", 0, 0, 1},
        WindowEndCase{"WindowDestroyedAtTheEndedScreen", EndsBySelf, Act::Destroy, "", 0, 0, 1},
        WindowEndCase{"WindowDestroyedThroughARenderer", {}, Act::Destroy, "frame 100 ", 0, 0, 1, "software"},
        WindowEndCase{"SigintInTheRoll", {}, Act::Signal, "frame 100 ", SIGINT, 130},
        WindowEndCase{"SigtermInTheRoll", {}, Act::Signal, "frame 100 ", SIGTERM, 143},
        WindowEndCase{"SighupInTheRoll", {}, Act::Signal, "frame 100 ", SIGHUP, 129},
        WindowEndCase{"SigtermInTheClosing", {"--key-at", "10"}, Act::Signal, " text\n", SIGTERM, 143},
        WindowEndCase{"SigtermAtTheEndedScreen", EndsBySelf, Act::Signal, "", SIGTERM, 143},
        WindowEndCase{"SnapshotCannotBeWritten", {"--frames", "200", "--snapshot", "100=missing/x.png"}, Act::Nothing, "", 0, 1, 1},
        WindowEndCase{"TextMemoryOfARunEndingInGraphics", {"--frames", "100", "--text-memory", "x.bin"}, Act::Nothing, "", 0, 1, 1},
        // A picture of a frame the show never reaches fails at the finish; what ends the last screen keeps the 1.
        WindowEndCase{"FailedAtTheFinishThenAKey", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Key, "", 0, 1, 1},
        WindowEndCase{"FailedAtTheFinishThenTheWindowClosed", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Close, "", 0, 1, 1},
        WindowEndCase{"FailedAtTheFinishThenSigterm", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Signal, "", SIGTERM, 1, 1},
        // Ctrl+F9 quits as a closed window does, paused or not.
        WindowEndCase{"QuitKeyInTheRoll", {}, Act::Key, "frame 100 ", 0, 0, 0, nullptr, "ctrl+F9"},
        WindowEndCase{"QuitKeyWhilePaused", {}, Act::Key, "frame 100 ", 0, 0, 0, nullptr, "alt+Pause ctrl+F9"},
        WindowEndCase{"QuitKeyAtTheEndedScreen", EndsBySelf, Act::Key, "", 0, 0, 0, nullptr, "ctrl+F9"},
        WindowEndCase{"QuitKeyAfterAFailedFinish", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Key, "", 0, 1, 1, nullptr, "ctrl+F9"}),
    RowName());

// A window on an X server of its own, which the test can take away; the
// suite's server stays up for the tests after this one.
struct OwnDisplay : WindowEnd {
    int server = -1;
    void TearDown() override {
        StopServer();
        WindowEnd::TearDown();
    }
    // The server's display name, ":N"; empty when it did not start.
    std::string StartServer() {
        server = std::atoi(Shell("cd '" + dir + "' && { Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 " +
                                 "3>display.txt >/dev/null 2>&1 & echo $!; }").c_str());
        for (int waited = 0; server > 0 && waited < 10000; waited += 20) {
            const std::string number = ReadWholeFile(dir + "/display.txt");
            if (!number.empty() && number.back() == '\n') return ":" + number.substr(0, number.size() - 1);
            usleep(20000);
        }
        return {};
    }
    // Not a child of this process: it is gone when it can no longer be signalled.
    void StopServer() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        for (int waited = 0; kill(server, 0) == 0 && waited < 10000; waited += 20) usleep(20000);
        server = -1;
    }
};

// The X server goes away under a running show: the run still finishes its files, with code 1.
TEST_F(OwnDisplay, DisplayGoingAwayFinishesTheFiles) {
    const std::string display = StartServer();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    const std::string suites = std::getenv("DISPLAY");
    setenv("DISPLAY", display.c_str(), 1);
    pid = StartProgram(INTRO_BINARY, {"--wav", "show.wav", "--dro", "show.dro", "--trace", "trace.txt"}, dir);
    setenv("DISPLAY", suites.c_str(), 1);
    ASSERT_TRUE(WaitForTrace("frame 100 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    StopServer();
    const int code = WaitForProgram(pid, 30000);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(code, 1) << err;
    ASSERT_EQ(Complaints(err).size(), 1u) << err;
    EXPECT_NE(Complaints(err)[0].find("display went away"), std::string::npos) << err;
    EXPECT_TRUE(WavIsWhole(dir + "/show.wav"));
    EXPECT_TRUE(DroIsWhole(dir + "/show.dro"));
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

}  // namespace
