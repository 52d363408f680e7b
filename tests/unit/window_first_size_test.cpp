// The window's first size on a screen too small for it: the largest whole
// scale that fits, else the largest 4:3 picture; as asked where it fits.
#include <gtest/gtest.h>

#include "machine/window/window_first_size.h"
#include "support/named_rows.h"

namespace {
struct FitCase {
    const char* name;
    // The first pair is the size asked for, strip included; a usable area of 0x0 means it is
    // unknown, and the request then stands.
    int width, height, usableWidth, usableHeight, strip;
    // A scale of 0 goes with a size kept as asked and with one below scale 1; only reduced tells
    // the two apart.
    FirstWindowSize fit;
};
class FirstWindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(FirstWindowFit, FitsTheUsableArea) {
    const FitCase& c = GetParam();
    const FirstWindowSize fit = FitFirstWindow(c.width, c.height, c.usableWidth, c.usableHeight, c.strip);
    EXPECT_EQ(fit.width, c.fit.width);
    EXPECT_EQ(fit.height, c.fit.height);
    EXPECT_EQ(fit.scale, c.fit.scale);
    EXPECT_EQ(fit.reduced, c.fit.reduced);
}

// Scale n needs 320n by 240n plus the strip: on 1920x1080, scale 4 takes 1280x976, while 5 would
// need 1216 rows. In 300x200 even scale 1 (320x256) fails: 184 rows above the strip give width
// 245, whose 183 rows plus 16 make 199.
INSTANTIATE_TEST_SUITE_P(
    Screens, FirstWindowFit,
    ::testing::Values(FitCase{"FitsAsAsked", 960, 736, 1920, 1080, 16, {960, 736, 0, false}},
                      FitCase{"ExactlyTheScreen", 1280, 1024, 1280, 1024, 16, {1280, 1024, 0, false}},
                      FitCase{"ScaleEightOnFullHd", 2560, 1936, 1920, 1080, 16, {1280, 976, 4, true}},
                      FitCase{"EightKOnFullHd", 7680, 4320, 1920, 1080, 16, {1280, 976, 4, true}},
                      FitCase{"UnderAPanel", 2560, 1936, 1920, 1040, 16, {1280, 976, 4, true}},
                      FitCase{"ScreensaverWithoutTheStrip", 2560, 1920, 1920, 1080, 0, {1280, 960, 4, true}},
                      FitCase{"TooSmallForAnyScale", 960, 736, 300, 200, 16, {245, 199, 0, true}},
                      FitCase{"NoUsableAreaKnown", 960, 736, 0, 0, 16, {960, 736, 0, false}}),
    RowName());
}  // namespace
