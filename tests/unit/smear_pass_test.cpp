/*
 * Checks the smear pass over the depth buffer, first on small pictures with hand-worked bytes,
 * then byte for byte against PlainSmearPass on generated buffers and on frames of the roll. The
 * expected bytes fit one rule: take (4 * own + left + right + above + below) / 8, rounded down,
 * and write it plus 2 if it is 250 or less, otherwise keep the old byte. The pass works in place
 * in rising offsets, so left and above already hold this pass's values, and the expected numbers
 * depend on that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/named_rows.h"
#include "render/depth_buffer.h"
#include "render/heap.h"
#include "roll_state.h"

namespace {
struct SmearFixture : ::testing::Test {
    void SetUp() override {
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
    // Above and left come first and see the 1: (7 * 255 + 1) / 8 = 223, giving 225. The byte
    // itself then becomes (4 * 1 + 2 * 225 + 2 * 255) / 8 = 120, giving 122. Right and below see
    // that 122 instead of the 1: (7 * 255 + 122) / 8 = 238, giving 240.
    EXPECT_EQ(At(100, 160), 122);
    EXPECT_EQ(At(100, 159), 225);
    EXPECT_EQ(At(99, 160), 225);
    EXPECT_EQ(At(100, 161), 240);
    EXPECT_EQ(At(101, 160), 240);
    int changed = 0;
    for (uint32_t o = 0; o < DepthBufferBytes; ++o) changed += DepthBuffer[o] != 255;
    // The diagonal bytes average 251 or more and are kept: at (99, 161) left is 225, so (7 * 255 +
    // 225) / 8 = 251 and the 255 stays.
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
    // Left is 225 as for an inner byte, but above reads as 255: (4 * 1 + 225 + 3 * 255) / 8 = 124,
    // giving 126 where an inner byte gets 122.
    EXPECT_EQ(At(0, 160), 126);
}

TEST_F(SmearFixture, RightEdgeFeedsTheNextRowsFirstColumn) {
    At(50, 319) = 1;
    SmearPass();
    // Neighbours go by offset alone: (51, 0) lies one byte after (50, 319), so its left neighbour
    // is the 122 just written there.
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
    // Read in the middle, where the pull of the far surroundings has died out. For 100, left and
    // above are already 102: (4 * 100 + 2 * 102 + 2 * 100) / 8 = 100, giving 102. For 251 the
    // average is 251, so the byte is kept.
    EXPECT_EQ(At(50, 120), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Values, UniformArea,
                         ::testing::Values(UniformCase{"At100", 100, 102}, UniformCase{"At250", 250, 252},
                                           UniformCase{"SettledAt251", 251, 251}, UniformCase{"SettledAt252", 252, 252},
                                           UniformCase{"Nearest", 1, 3}),
                         RowName());

TEST_F(SmearFixture, NeverWritesBeyondRowTwoHundred) {
    // A fill of 255 would be kept and could hide a stray write. A 7 rises to 9, so the last byte
    // below SmearBytes also shows that the pass reaches that far.
    std::memset(DepthBuffer, 7, DepthBufferBytes);
    SmearPass();
    for (uint32_t o = SmearBytes; o < DepthBufferBytes; ++o) ASSERT_EQ(DepthBuffer[o], 7) << o;
    EXPECT_EQ(DepthBuffer[SmearBytes - 1], 9);
}

// The pass against the plain loop, byte for byte over the whole buffer, on
// many buffers of each kind and for a few passes in a row.
using Fill = std::function<void(uint8_t* buffer, std::mt19937& random)>;
struct BufferKind {
    std::string name;
    Fill fill;
};

// GoogleTest finds this through the type's namespace when it prints a parameter; without it the
// report would show the object's raw bytes.
void PrintTo(const BufferKind& kind, std::ostream* out) { *out << kind.name; }

uint8_t Between(std::mt19937& random, int low, int high) {
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(low, high)(random));
}

void FillBetween(uint8_t* buffer, std::mt19937& random, int low, int high) {
    for (uint32_t o = 0; o < DepthBufferBytes; ++o) buffer[o] = Between(random, low, high);
}

// Rectangles of near bytes on a far background, softened by plain passes: the
// gradients the credit roll leaves.
void FillTrails(uint8_t* buffer, std::mt19937& random) {
    std::memset(buffer, 255, DepthBufferBytes);
    for (int block = 0; block < 40; ++block) {
        const int top = Between(random, 0, 195), left = Between(random, 0, 310);
        const int height = Between(random, 1, 30), width = Between(random, 1, 60);
        const uint8_t depth = Between(random, 1, 250);
        for (int r = top; r < top + height && r < 200; ++r)
            for (int c = left; c < left + width && c < 320; ++c) buffer[r * 320 + c] = depth;
    }
    const int passes = Between(random, 1, 12);
    for (int i = 0; i < passes; ++i) PlainSmearPass(buffer);
}

class SmearMatchesThePlainLoop : public ::testing::TestWithParam<BufferKind> {};

TEST_P(SmearMatchesThePlainLoop, OnEveryBuffer) {
    DepthBuffer = HeapStart();
    std::vector<uint8_t> plain(DepthBufferBytes);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        GetParam().fill(DepthBuffer, random);
        std::memcpy(plain.data(), DepthBuffer, DepthBufferBytes);
        for (int pass = 1; pass <= 3; ++pass) {
            PlainSmearPass(plain.data());
            SmearPass();
            ASSERT_EQ(std::memcmp(DepthBuffer, plain.data(), DepthBufferBytes), 0)
                << "seed " << seed << ", pass " << pass << ", first difference at "
                << std::mismatch(plain.begin(), plain.end(), DepthBuffer).first - plain.begin();
        }
    }
}

// Several kinds crowd the choice between keeping and raising. With only 250 and 251 in the buffer,
// rounding decides it: an average of 250.5 rounds down to 250 and is raised to 252, while rounding
// up would keep the old byte.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SmearMatchesThePlainLoop,
    ::testing::Values(
        BufferKind{"AllFar", [](uint8_t* b, std::mt19937&) { std::memset(b, 255, DepthBufferBytes); }},
        BufferKind{"AnyBytes", [](uint8_t* b, std::mt19937& r) { FillBetween(b, r, 0, 255); }},
        BufferKind{"NearTheKeepingEdge", [](uint8_t* b, std::mt19937& r) { FillBetween(b, r, 244, 255); }},
        BufferKind{"OnTheKeepingEdge", [](uint8_t* b, std::mt19937& r) { FillBetween(b, r, 250, 251); }},
        BufferKind{"SettledWithNearSpecks",
                   [](uint8_t* b, std::mt19937& r) {
                       FillBetween(b, r, 247, 255);
                       for (int i = 0; i < 600; ++i) b[Between(r, 0, 255) * 256 + Between(r, 0, 255)] = Between(r, 1, 120);
                   }},
        BufferKind{"NearAndFarColumns",
                   [](uint8_t* b, std::mt19937& r) {
                       const int width = Between(r, 1, 9);
                       // The stripes restart in each row: with width 4, columns 0 to 3 are 1, 4 to
                       // 7 are 255, and 8 to 11 are 1 again.
                       for (uint32_t o = 0; o < DepthBufferBytes; ++o) b[o] = (o % 320 / width) % 2 ? 255 : 1;
                   }},
        BufferKind{"Trails", FillTrails}),
    [](const ::testing::TestParamInfo<BufferKind>& info) { return info.param.name; });

// Frames of the credit roll itself: lines and stars drawn over the trails of
// the frames before, the pass compared with the plain loop after each.
TEST(SmearOnTheRoll, MatchesThePlainLoopFrameByFrame) {
    StartRoll();
    std::vector<uint8_t> plain(DepthBufferBytes);
    for (int frame = 0; frame < 120; ++frame) {
        const uint8_t z = static_cast<uint8_t>(250 - 2 * frame);
        ProjectRows(4, z);
        DrawTextLine("presents", -32, z);
        ProjectRows(16, 15);
        DrawTextLine("KORVEL", -24, 15);
        DrawStars();
        AdvanceStars();
        // Copied after the drawing, so the comparison covers the pass alone. The loop does not
        // refill DepthBuffer between frames, which lets the trails build up.
        std::memcpy(plain.data(), DepthBuffer, DepthBufferBytes);
        PlainSmearPass(plain.data());
        SmearPass();
        ASSERT_EQ(std::memcmp(DepthBuffer, plain.data(), DepthBufferBytes), 0) << "frame " << frame;
    }
}
}  // namespace
