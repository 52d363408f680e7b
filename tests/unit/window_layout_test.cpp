// Where the window puts the picture and the lock lights, for windows of every shape.
#include <gtest/gtest.h>

#include <vector>

#include "machine/window/window_layout.h"
#include "support/named_rows.h"

namespace {
struct LayoutCase {
    const char* name;
    int width, height;            // the window's drawable size
    LayoutBox picture;            // where the picture must be
};

class WindowLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WindowLayouts, PictureInTheMiddleAndTheLightsRightUnderIt) {
    const LayoutCase& c = GetParam();
    const WindowLayout layout = LayOutWindow(c.width, c.height);
    const LayoutBox& p = layout.picture;
    EXPECT_EQ(p.x, c.picture.x);
    EXPECT_EQ(p.y, c.picture.y);
    EXPECT_EQ(p.w, c.picture.w);
    EXPECT_EQ(p.h, c.picture.h);
    for (int i = 0; i < 3; ++i) {
        const LayoutBox& light = layout.lights[i];
        SCOPED_TRACE(i);
        // In the strip right under the picture, inside the window, left to right.
        EXPECT_GE(light.y, p.y + p.h);
        EXPECT_LE(light.y + light.h, p.y + p.h + LightStrip);
        EXPECT_LE(light.y + light.h, c.height);
        EXPECT_GE(light.x, p.x);
        EXPECT_LE(light.x + light.w, p.x + p.w);
        if (i > 0) {
            EXPECT_GT(light.x, layout.lights[i - 1].x + layout.lights[i - 1].w);
        }
    }
    EXPECT_EQ(layout.allLights.x, layout.lights[0].x);
    EXPECT_EQ(layout.allLights.y, layout.lights[0].y);
    EXPECT_EQ(layout.allLights.x + layout.allLights.w, layout.lights[2].x + layout.lights[2].w);
    EXPECT_EQ(layout.allLights.h, layout.lights[0].h);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowLayouts,
    ::testing::Values(LayoutCase{"AsOpened", 960, 736, {0, 0, 960, 720}},
                      LayoutCase{"Smallest", 320, 256, {0, 0, 320, 240}},
                      LayoutCase{"Wide", 1600, 736, {320, 0, 960, 720}},
                      LayoutCase{"FullScreen", 1920, 1080, {251, 0, 1418, 1064}},
                      LayoutCase{"Tall", 500, 900, {0, 254, 500, 375}},
                      LayoutCase{"TallAndNarrow", 320, 1000, {0, 372, 320, 240}}),
    RowName());

// A screensaver has no strip: the picture takes the whole height and no light is drawn.
TEST(WindowLayoutWithoutTheStrip, PictureTakesTheWholeHeight) {
    const WindowLayout fits = LayOutWindow(960, 720, false);
    EXPECT_EQ((std::vector<int>{fits.picture.x, fits.picture.y, fits.picture.w, fits.picture.h}), (std::vector<int>{0, 0, 960, 720}));
    const WindowLayout taller = LayOutWindow(960, 736, false);
    EXPECT_EQ((std::vector<int>{taller.picture.x, taller.picture.y, taller.picture.w, taller.picture.h}), (std::vector<int>{0, 8, 960, 720}));
    EXPECT_EQ(taller.allLights.w, 0);
    EXPECT_EQ(taller.lights[2].w, 0);
}
}  // namespace
