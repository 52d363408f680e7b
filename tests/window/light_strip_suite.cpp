// The lights' strip under the picture, and the picture the window shows.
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
// --- The lights' strip ---------------------------------------------------------

// The window as the X server shows it, lights and all.
struct WindowPixels {
    int width = 0, height = 0;
    std::string rgb;
};
WindowPixels GrabWindow(const std::string& title, const std::string& path) {
    WindowPixels pixels;
    if (std::system((std::string(WINDOW_PICTURE_BINARY) + " '" + title + "' '" + path + "'").c_str()) != 0) return pixels;
    const std::string file = ReadWholeFile(path);
    int width = 0, height = 0, maximum = 0, header = 0;
    if (std::sscanf(file.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) != 3 || maximum != 255) return pixels;
    pixels.rgb = file.substr(static_cast<size_t>(header) + 1);
    if (pixels.rgb.size() != static_cast<size_t>(width) * height * 3) return {};
    pixels.width = width;
    pixels.height = height;
    return pixels;
}

// In a window much taller than the picture's 4:3, the lights stay in the strip
// right under the picture, not at the window's bottom edge.
TEST_F(WindowRun, LightsStayRightUnderThePictureInATallWindow) {
    pid = StartProgram(INTRO_BINARY, {}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    // Wholly on the screen, where the server can read it back.
    Shell("timeout 10 xdotool windowmove --sync " + window + " 0 0");
    Shell("timeout 10 xdotool windowsize --sync " + window + " 500 900");
    // A 500x375 picture in the middle of the 884 rows above the strip: rows 254-628.
    constexpr int PictureEnd = 629;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool found = false;
    for (int waited = 0; waited < 10000 && !found; waited += 100) {
        usleep(100000);
        const WindowPixels pixels = GrabWindow("KORVEL", dir + "/window.ppm");
        if (pixels.width != 500 || pixels.height != 900) continue;
        // Below the picture all is black but the three lights.
        left = pixels.width, top = pixels.height, right = -1, bottom = -1;
        for (int y = PictureEnd; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) {
                const size_t i = (static_cast<size_t>(y) * pixels.width + x) * 3;
                if (pixels.rgb[i] == 0 && pixels.rgb[i + 1] == 0 && pixels.rgb[i + 2] == 0) continue;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            }
        found = right >= 0;
    }
    std::remove((dir + "/window.ppm").c_str());
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
    ASSERT_TRUE(found) << "no lights below the picture in a 500x900 window";
    // Num, Caps and Scroll, 16x6 each, 5 rows under the picture, ending 8 columns before its right edge.
    EXPECT_EQ(top, PictureEnd + 5);
    EXPECT_EQ(bottom, PictureEnd + 10);
    EXPECT_EQ(left, 500 - 8 - 3 * 22);
    EXPECT_EQ(right, 500 - 8 - 22 + 16 - 1);
}

// Fullscreen asked for where no window manager grants it: SDL takes the
// screen's size, the window keeps its own, and the picture is laid out for the
// window the screen shows, whole, with the lights right under it.
TEST_F(WindowRun, FullscreenNotGrantedShowsTheWholePicture) {
    pid = StartProgram(INTRO_BINARY, {"--fullscreen", "--frames", "280", "--snapshot", "70=window.png"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(Shell("xdotool getwindowgeometry " + window + " | awk '/Geometry/ {print $2}'"), "960x736");
    // The strip under a 960x720 picture: black but for the three lights in their places.
    bool lights = false, strip = false;
    for (int waited = 0; waited < 10000 && !lights; waited += 100) {
        usleep(100000);
        const WindowPixels pixels = GrabWindow("KORVEL", dir + "/window.ppm");
        if (pixels.width != 960 || pixels.height != 736) continue;
        strip = true;
        for (int y = 720; y < 736; ++y)
            for (int x = 0; x < 960; ++x) {
                const size_t i = (static_cast<size_t>(y) * 960 + x) * 3;
                const bool lit = pixels.rgb[i] != 0 || pixels.rgb[i + 1] != 0 || pixels.rgb[i + 2] != 0;
                const bool inLight = y >= 725 && y < 731 && x >= 960 - 8 - 3 * 22 && x < 960 - 8 - 22 + 16 && (x - (960 - 8 - 3 * 22)) % 22 < 16;
                if (lit != inLight) strip = false;
            }
        lights = strip;
    }
    std::remove((dir + "/window.ppm").c_str());
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_TRUE(lights) << "the strip under a 960x720 picture is not where the window shows it";
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + "/window.png", picture));
    EXPECT_EQ(picture.width, 960u);
    EXPECT_EQ(picture.height, 720u);
}

// SDL's software renderer, asked for by name, draws into the window's own
// pixels: no OpenGL rasterizer stands behind them (its driver is never loaded).
TEST_F(WindowRun, SoftwareRendererTakesNoOpenGL) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    pid = StartProgram(INTRO_BINARY, {"--frames", "280", "--trace", "trace.txt"}, dir);
    unsetenv("SDL_RENDER_DRIVER");
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 35 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    const std::string maps = ReadWholeFile("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("_dri.so"), std::string::npos);
    EXPECT_EQ(maps.find("libgallium"), std::string::npos);
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
}
}  // namespace
