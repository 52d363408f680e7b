// Ctrl+F5's screenshots in the window.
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
// --- Screenshots --------------------------------------------------------------

struct Screenshots : WindowRun {
    // Looks every 20 ms, so a timeout of 10000 allows 500 looks. Only the name's presence counts:
    // Press reads the picture at once, so it must be whole when its name appears.
    bool WaitForFile(const std::string& name, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (std::filesystem::exists(dir + "/" + name)) return true;
            usleep(20000);
        }
        return false;
    }
    // Presses Ctrl+F5 in the window and waits for the picture it writes.
    void Press(const std::string& window, const std::string& expected) {
        // --sync holds the key back until the window has the focus; sent sooner, it could go to
        // another window.
        Shell("xdotool windowfocus --sync " + window + " key ctrl+F5");
        // A fatal failure here leaves only Press; the calling test goes on to its next line.
        ASSERT_TRUE(WaitForFile(expected, 10000)) << ReadWholeFile(dir + "/.stderr");
        Picture picture;
        ASSERT_TRUE(ReadPng(dir + "/" + expected, picture)) << expected;
        EXPECT_EQ(picture.width, 960u);
        EXPECT_EQ(picture.height, 720u);
    }
    // Needs pid set by the test. Waiting for the exit with code 0 means stderr and the directory
    // no longer change when the test looks at them.
    void Close() {
        ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " KORVEL").c_str()), 0);
        EXPECT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    }
};

TEST_F(Screenshots, CtrlF5TwiceWritesTwoPictures) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    // The space after 20 keeps "frame 200" from matching.
    ASSERT_TRUE(WaitForTrace("frame 20 ", 30000));
    Press(window, "intro-screenshot-1.png");
    // The first picture still stands, so the same key must move on to number 2.
    Press(window, "intro-screenshot-2.png");
    Close();
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_NE(err.find("intro-screenshot-1.png"), std::string::npos) << err;
    EXPECT_NE(err.find("intro-screenshot-2.png"), std::string::npos) << err;
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

TEST_F(Screenshots, CtrlF5NeverTakesTheNameOfAnExistingFile) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts.
    std::ofstream(dir + "/intro-screenshot-1.png") << "an earlier picture";
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 20 ", 30000));
    Press(window, "intro-screenshot-2.png");
    Close();
    EXPECT_EQ(ReadWholeFile(dir + "/intro-screenshot-1.png"), "an earlier picture");
    // One press, one picture: 1 was taken, 2 was written, 3 must stay free.
    EXPECT_FALSE(std::filesystem::exists(dir + "/intro-screenshot-3.png"));
}
}  // namespace
