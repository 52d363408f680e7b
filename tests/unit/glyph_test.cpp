// Perspective glyphs: which blocks a row byte gives, where a glyph is cut at
// the edges of the picture, and the depth test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "support/named_rows.h"
#include "render/depth_buffer.h"
#include "render/glyph.h"
#include "render/heap.h"

namespace {
using Rows = std::array<int16_t, 9>;
using Bytes = std::array<uint8_t, 8>;

struct GlyphFixture : ::testing::Test {
    void SetUp() override {
        DepthBuffer = HeapStart();
        std::memset(DepthBuffer, 255, DepthBufferBytes);
    }
    static void UseRows(const Rows& rows) { std::memcpy(RowTable, rows.data(), sizeof RowTable); }
    static uint8_t At(int row, int column) { return DepthBuffer[row * 320 + column]; }
};

// One glyph row at rows 100-110, eight world units 8 screen columns apart at
// depth 8: block c covers columns 160 + 8c to 168 + 8c.
struct RowByteCase {
    const char* name;
    uint8_t bits;
    std::vector<int> blocks;
};
class RowByte : public GlyphFixture, public ::testing::WithParamInterface<RowByteCase> {};

TEST_P(RowByte, GivesTheBlocksOfItsPixelPairs) {
    UseRows({100, 110, 110, 110, 110, 110, 110, 110, 110});
    const Bytes bytes = {GetParam().bits, 0, 0, 0, 0, 0, 0, 0};
    DrawGlyphRows(bytes.data(), 0, 8);
    std::vector<int> drawn;
    for (int c = 0; c < 8; ++c)
        if (At(105, 164 + 8 * c) == 8) drawn.push_back(c);
    EXPECT_EQ(drawn, GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowByte,
                         ::testing::Values(RowByteCase{"Bit7Alone", 0x80, {}}, RowByteCase{"Bit0Alone", 0x01, {7}},
                                           RowByteCase{"Bits1And0", 0x03, {6, 7}},
                                           RowByteCase{"Bits4And3", 0x18, {3}}, RowByteCase{"Bits7And6", 0xC0, {0}},
                                           RowByteCase{"EveryBit", 0xFF, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           RowByteCase{"OddBits", 0xAA, {}}, RowByteCase{"EvenBits", 0x55, {7}}),
                         RowName());

// A solid glyph (every row FFh) drawn with a row table, a world column and a
// depth: the rectangle of pixels it covers, or none.
struct ClipCase {
    const char* name;
    Rows rows;
    int16_t x;
    uint8_t z;
    bool drawn;
    int top, bottom, left, right;
};
class Clip : public GlyphFixture, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clip, CoversExactlyItsRectangle) {
    const ClipCase& c = GetParam();
    UseRows(c.rows);
    const Bytes solid = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    DrawGlyphRows(solid.data(), c.x, c.z);
    for (uint32_t o = 0; o < DepthBufferBytes; ++o) {
        const int row = static_cast<int>(o / 320), column = static_cast<int>(o % 320);
        const bool inside = c.drawn && row >= c.top && row <= c.bottom && column >= c.left && column <= c.right;
        ASSERT_EQ(DepthBuffer[o], inside ? c.z : 255) << c.name << ": row " << row << ", column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Clip,
    ::testing::Values(
        // Top slot at depth 10: glyph row 0 (rows -2 to 4) begins above the screen and is dropped whole.
        ClipCase{"TopEdge", {-2, 4, 11, 17, 24, 30, 36, 43, 49}, 0, 10, true, 4, 49, 160, 211},
        // Bottom slot at depth 10: glyph row 7 (rows 196-202) is cut after row 199.
        ClipCase{"BottomEdge", {151, 157, 164, 170, 176, 183, 189, 196, 202}, 0, 10, true, 151, 199, 160, 211},
        // Boundaries -10, -6, -2, 3, ...: blocks 0-2 reach past the left edge and are dropped.
        ClipCase{"LeftEdge", {83, 88, 92, 96, 100, 104, 108, 112, 117}, -40, 15, true, 83, 117, 3, 24},
        // Boundaries 296, ..., 317, 322, ...: blocks 5-7 reach past the right edge.
        ClipCase{"RightEdge", {83, 88, 92, 96, 100, 104, 108, 112, 117}, 32, 15, true, 83, 117, 296, 317},
        // The left boundary exactly on column 0 (x = -200 at depth 80: boundaries 0, 1, ..., 7).
        ClipCase{"LeftBoundaryOnColumnZero", {83, 88, 92, 96, 100, 104, 108, 112, 117}, -200, 80, true, 83, 117, 0, 7},
        // Equal boundaries: every glyph row still covers one pixel row.
        ClipCase{"EqualRows", {100, 100, 100, 100, 100, 100, 100, 100, 100}, 0, 250, true, 100, 100, 160, 162},
        ClipCase{"EqualRowsOnTheLastRow", {199, 199, 199, 199, 199, 199, 199, 199, 199}, 0, 250, true, 199, 199, 160,
                 162},
        ClipCase{"WhollyAbove", {-20, -19, -18, -17, -16, -15, -14, -13, -12}, 0, 15, false, 0, 0, 0, 0},
        ClipCase{"WhollyBelow", {200, 201, 202, 203, 204, 205, 206, 207, 208}, 0, 15, false, 0, 0, 0, 0},
        // Depth 1 at x = 0: boundaries 160, 224, 288, 352, ...: only blocks 0 and 1 fit.
        ClipCase{"Nearest", {83, 88, 92, 96, 100, 104, 108, 112, 117}, 0, 1, true, 83, 117, 160, 288}),
    RowName());

TEST_F(GlyphFixture, ColumnsAreProjectedWithTruncatingDivision) {
    const Bytes none = {};
    DrawGlyphRows(none.data(), 0, 250);
    EXPECT_EQ(Rows(std::to_array(ColumnTable)), (Rows{0, 0, 0, 0, 1, 1, 1, 1, 2}));
    DrawGlyphRows(none.data(), -8, 250);
    EXPECT_EQ(Rows(std::to_array(ColumnTable)), (Rows{-2, -1, -1, -1, -1, 0, 0, 0, 0}));
}

struct DepthCase {
    const char* name;
    uint8_t before, z, after;
};
class DepthTest : public GlyphFixture, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthTest, APixelOnlyGetsNearer) {
    UseRows({100, 100, 100, 100, 100, 100, 100, 100, 100});
    std::memset(DepthBuffer + 100 * 320, GetParam().before, 320);
    const Bytes solid = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    DrawGlyphRows(solid.data(), 0, GetParam().z);
    EXPECT_EQ(At(100, 161), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, DepthTest,
                         ::testing::Values(DepthCase{"PixelAtTheSameDepth", 15, 15, 15},
                                           DepthCase{"PixelOneFarther", 16, 15, 15},
                                           DepthCase{"PixelAtTheBackground", 255, 15, 15},
                                           DepthCase{"PixelOneNearer", 14, 15, 14},
                                           DepthCase{"PixelOneFartherFarAway", 251, 250, 250}),
                         RowName());

TEST(SlotRows, TopAndMiddleSlotAtDepthFifteen) {
    FillSlotRows();
    EXPECT_EQ(Rows(std::to_array(TopRows)), (Rows{32, 36, 41, 45, 49, 54, 58, 62, 66}));
    EXPECT_EQ(Rows(std::to_array(MiddleRows)), (Rows{83, 88, 92, 96, 100, 104, 108, 112, 117}));
}

TEST_F(GlyphFixture, DrawGlyphDrawsTheFontsRows) {
    UseRows({83, 88, 92, 96, 100, 104, 108, 112, 117});
    DrawGlyph('K', -4, 15);
    const std::vector<uint8_t> fromFont(DepthBuffer, DepthBuffer + DepthBufferBytes);
    std::memset(DepthBuffer, 255, DepthBufferBytes);
    DrawGlyphRows(GlyphRows('K'), -4, 15);
    EXPECT_EQ(fromFont, std::vector<uint8_t>(DepthBuffer, DepthBuffer + DepthBufferBytes));
    EXPECT_LT(std::count(fromFont.begin(), fromFont.end(), 15), 64000);
    EXPECT_GT(std::count(fromFont.begin(), fromFont.end(), 15), 100);
}

// Bit 7 is the leftmost pixel and the top row comes first.
int PixelsIn(uint8_t code, uint8_t mask, int firstRow, int lastRow) {
    int n = 0;
    for (int r = firstRow; r <= lastRow; ++r) n += std::popcount(static_cast<uint8_t>(GlyphRows(code)[r] & mask));
    return n;
}

TEST(Font, IsUprightAndNotMirrored) {
    EXPECT_GT(PixelsIn('L', 0xF0, 0, 7), PixelsIn('L', 0x0F, 0, 7));
    EXPECT_GT(PixelsIn('J', 0x0F, 0, 7), PixelsIn('J', 0xF0, 0, 7));
    EXPECT_EQ(PixelsIn('_', 0xFF, 0, 5), 0);
    EXPECT_GT(PixelsIn('_', 0xFF, 6, 7), 0);
    EXPECT_GT(PixelsIn('^', 0xFF, 0, 2), PixelsIn('^', 0xFF, 5, 7));
}

TEST(Font, EveryPrintableCodeBelow128HasAGlyphAndSpaceIsBlank) {
    EXPECT_EQ(PixelsIn(' ', 0xFF, 0, 7), 0);
    for (uint8_t code = 33; code < 127; ++code) EXPECT_GT(PixelsIn(code, 0xFF, 0, 7), 0) << int(code);
}
}  // namespace
