/*
 * Runs SmearPass over a depth buffer with a few known bytes and checks the exact results. The
 * expected figures fit one rule, applied in place from the first byte on: (4 * own + left + up +
 * right + down) / 8, rounded down, plus 2, while an average of 251 or more leaves the byte alone.
 * Left and up are therefore already new values, right and down still old ones.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "named_rows.h"
#include "render/depth_buffer.h"
#include "render/heap.h"

namespace {
struct SmearFixture : ::testing::Test {
    void SetUp() override {
        // DepthBuffer is shared by the tests, so each one refills all of it, the tail past the
        // smeared rows included.
        DepthBuffer = HeapStart();
        std::memset(DepthBuffer, 255, DepthBufferBytes);
    }
    uint8_t& At(int row, int column) { return DepthBuffer[row * 320 + column]; }
};

TEST_F(SmearFixture, FarEverywhereStaysFar) {
    SmearPass();
    for (uint32_t o = 0; o < DepthBufferBytes; ++o) ASSERT_EQ(DepthBuffer[o], 255) << o;
}

TEST_F(SmearFixture, SingleNearByteSpreadsRightAndDownOverTwoPasses) {
    At(100, 160) = 1;
    SmearPass();
    // (4 * 1 + 225 + 225 + 255 + 255) / 8 is 120, plus 2.
    EXPECT_EQ(At(100, 160), 122);
    EXPECT_EQ(At(100, 159), 225);
    EXPECT_EQ(At(99, 160), 225);
    EXPECT_EQ(At(100, 161), 240);
    EXPECT_EQ(At(101, 160), 240);
    int changed = 0;
    for (uint32_t o = 0; o < DepthBufferBytes; ++o) changed += DepthBuffer[o] != 255;
    // The diagonal neighbours average 251 and so keep their 255.
    EXPECT_EQ(changed, 5);

    SmearPass();
    EXPECT_EQ(At(100, 160), 179);
    EXPECT_EQ(At(100, 159), 224);
    EXPECT_EQ(At(99, 160), 224);
    EXPECT_EQ(At(100, 161), 239);
    EXPECT_EQ(At(101, 160), 239);
    EXPECT_EQ(At(99, 159), 249);
    EXPECT_EQ(At(99, 161), 251);
    EXPECT_EQ(At(101, 159), 251);
    EXPECT_EQ(At(101, 161), 255);
}

TEST_F(SmearFixture, TopRowBlendsWithTheFarTail) {
    At(0, 160) = 1;
    SmearPass();
    // Not 122 as in mid-screen: the byte above counts as 255 instead of a freshly smeared 225.
    EXPECT_EQ(At(0, 160), 126);
}

TEST_F(SmearFixture, RightEdgeFeedsTheNextRowsFirstColumn) {
    At(50, 319) = 1;
    SmearPass();
    EXPECT_EQ(At(51, 0), 240);
    EXPECT_EQ(At(50, 318), 225);
    EXPECT_EQ(At(49, 319), 225);
}

struct UniformCase {
    const char* name;
    uint8_t before;
    uint8_t after;
};
class UniformArea : public SmearFixture, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(UniformArea, FadesByTwoUntilItSettles) {
    for (int r = 40; r < 60; ++r)
        for (int c = 100; c < 140; ++c) At(r, c) = GetParam().before;
    SmearPass();
    // The middle of the block, far enough from its edges that the 255 around it does not show.
    EXPECT_EQ(At(50, 120), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Values, UniformArea,
                         ::testing::Values(UniformCase{"At100", 100, 102}, UniformCase{"At250", 250, 252},
                                           UniformCase{"SettledAt251", 251, 251}, UniformCase{"SettledAt252", 252, 252},
                                           UniformCase{"Nearest", 1, 3}),
                         RowName());

TEST_F(SmearFixture, NeverWritesBeyondRowTwoHundred) {
    std::memset(DepthBuffer, 7, DepthBufferBytes);
    SmearPass();
    for (uint32_t o = SmearBytes; o < DepthBufferBytes; ++o) ASSERT_EQ(DepthBuffer[o], 7) << o;
    // The last byte of the pass does change, so the limit is exact.
    EXPECT_EQ(DepthBuffer[SmearBytes - 1], 9);
}
}  // namespace
