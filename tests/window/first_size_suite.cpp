// The first window on a 1920x1080 screen (its own CTest, window_fits_the_screen).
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
// On a 1920x1080 screen (its own CTest, window_fits_the_screen), a first size
// larger than the screen opens at the largest whole scale that fits, inside
// the screen, saying so in one line; one that fits opens as asked, silently.
struct FullHdCase {
    const char* name;
    std::vector<std::string> option;
    const char* geometry;   // the window's
    const char* said;       // the one line, or "" for none
};
class FullHdScreen : public WindowRun, public ::testing::WithParamInterface<FullHdCase> {};

TEST_P(FullHdScreen, FirstWindowIsInsideTheScreen) {
    const FullHdCase& c = GetParam();
    if (Shell("xdotool getdisplaygeometry") != "1920 1080") GTEST_SKIP() << "the display is not 1920x1080";
    std::vector<std::string> args = c.option;
    args.insert(args.end(), {"--frames", "140"});
    pid = StartProgram(INTRO_BINARY, args, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    const std::string place = Shell("xdotool getwindowgeometry " + window + " | awk '/Position/ {print $2} /Geometry/ {print $2}' | tr '\\n' ' '");
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    int x = -1, y = -1, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(place.c_str(), "%d,%d %dx%d", &x, &y, &width, &height), 4) << place;
    EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), c.geometry);
    EXPECT_TRUE(x >= 0 && y >= 0 && x + width <= 1920 && y + height <= 1080) << place;
    std::vector<std::string> said = Complaints(ReadWholeFile(dir + "/.stderr"));
    EXPECT_EQ(said, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Window, FullHdScreen,
    ::testing::Values(
        FullHdCase{"ScaleEight", {"--scale", "8"}, "1280x976",
                   "intro: the window opens at 1280x976 (--scale 4): --scale 8 is larger than the screen's usable 1920x1080"},
        FullHdCase{"EightK", {"--window-size", "7680x4320"}, "1280x976",
                   "intro: the window opens at 1280x976 (--scale 4): --window-size 7680x4320 is larger than the screen's usable 1920x1080"},
        FullHdCase{"ScaleFourFits", {"--scale", "4"}, "1280x976", ""}),
    RowName());
}  // namespace
