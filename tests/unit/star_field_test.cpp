// The star field: where a star is drawn, when it is renewed, and the order of
// the random draws that makes the field the same in every run.
#include <gtest/gtest.h>

#include <cstring>

#include "support/named_rows.h"
#include "render/depth_buffer.h"
#include "render/random.h"
#include "render/star_field.h"
#include "roll_state.h"

namespace {
// A background that no star of these cases has as its depth.
constexpr uint8_t Background = 128;

struct StarFixture : ::testing::Test {
    void SetUp() override {
        StartRoll();
        std::memset(DepthBuffer, Background, DepthBufferBytes);
    }
    static void AllStarsAt(int16_t x, int16_t y, int16_t z) {
        for (Star& star : Stars.entries) star = Star{x, y, z};
    }
    static bool Renewed(const Star& star) {
        return star.z == 255 && star.x >= -396 && star.x <= 396 && star.x % 4 == 0 && star.y >= -296 &&
               star.y <= 296 && star.y % 4 == 0;
    }
    static bool BufferUntouched() {
        for (uint32_t o = 0; o < DepthBufferBytes; ++o)
            if (DepthBuffer[o] != Background) return false;
        return true;
    }
};

struct DrawCase {
    const char* name;
    int16_t x, y, z;
    bool drawn;
    int column, row;
};
class DrawStar : public StarFixture, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawStar, IsDrawnAsATwoByTwoBlockOrRenewed) {
    const DrawCase& c = GetParam();
    AllStarsAt(c.x, c.y, c.z);
    DrawStars();
    if (!c.drawn) {
        EXPECT_TRUE(Renewed(Stars.entries[0]));
        EXPECT_TRUE(BufferUntouched());  // nothing drawn in the frame of the renewal
        return;
    }
    EXPECT_EQ(Stars.entries[0].z, c.z);
    const uint32_t o = static_cast<uint32_t>(c.row * 320 + c.column);
    for (const uint32_t at : {o, o + 1, o + 320, o + 321}) EXPECT_EQ(DepthBuffer[at], c.z) << at;
    uint32_t written = 0;
    for (uint32_t at = 0; at < DepthBufferBytes; ++at) written += DepthBuffer[at] != Background;
    EXPECT_EQ(written, 4u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawStar,
                         ::testing::Values(DrawCase{"RightmostFarthest", 396, 0, 255, true, 259, 100},
                                           // right half in row 101, column 0
                                           DrawCase{"RightmostOnTheLastColumn", 396, 0, 159, true, 319, 100},
                                           DrawCase{"RightmostPastTheRightEdge", 396, 0, 158, false, 0, 0},
                                           DrawCase{"LeftmostOnColumn0", -396, 0, 158, true, 0, 100},
                                           // column -1, unsigned 65535
                                           DrawCase{"LeftmostPastTheLeftEdge", -396, 0, 157, false, 0, 0},
                                           // lower half in row 200
                                           DrawCase{"LowestOnTheLastRow", 0, 296, 190, true, 160, 199},
                                           DrawCase{"LowestPastTheBottom", 0, 296, 189, false, 0, 0},
                                           DrawCase{"HighestOnRow0", 0, -296, 188, true, 160, 0},
                                           DrawCase{"HighestPastTheTop", 0, -296, 187, false, 0, 0},
                                           // last byte at 64,320
                                           DrawCase{"BottomRightCorner", 396, 248, 159, true, 319, 199},
                                           DrawCase{"CentreFarthest", 0, 0, 255, true, 160, 100},
                                           DrawCase{"CentreNearest", 0, 0, 1, true, 160, 100},
                                           DrawCase{"NearTheCentreUpAndLeft", -4, -4, 4, true, 96, 36}),
                         RowName());

TEST_F(StarFixture, AStarOverwritesWhateverLiesUnderIt) {
    std::memset(DepthBuffer + 100 * 320, 1, 640);
    AllStarsAt(0, 0, 200);
    DrawStars();
    EXPECT_EQ(DepthBuffer[100 * 320 + 160], 200);
    EXPECT_EQ(DepthBuffer[101 * 320 + 161], 200);
}

struct AdvanceCase {
    const char* name;
    int16_t z;
    bool renewed;
    int16_t after;
};
class AdvanceStar : public StarFixture, public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(AdvanceStar, ComesThreeNearerOrIsRenewedPastTheViewer) {
    AllStarsAt(8, -8, GetParam().z);
    AdvanceStars();
    if (GetParam().renewed) {
        EXPECT_TRUE(Renewed(Stars.entries[0]));
    } else {
        EXPECT_EQ(Stars.entries[0].x, 8);
        EXPECT_EQ(Stars.entries[0].z, GetParam().after);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AdvanceStar,
                         ::testing::Values(AdvanceCase{"Farthest", 255, false, 252},
                                           AdvanceCase{"From4To1", 4, false, 1},
                                           AdvanceCase{"From3ToTheViewer", 3, true, 0},
                                           AdvanceCase{"From2PastTheViewer", 2, true, 0},
                                           AdvanceCase{"From1PastTheViewer", 1, true, 0}),
                         RowName());

TEST_F(StarFixture, RenewedStarsStartFarWithinTheirRanges) {
    for (uint32_t n = 0; n < 2000; ++n) {
        const uint8_t i = static_cast<uint8_t>(1 + n % 200);
        RespawnStar(i);
        const Star& star = Stars.entries[i - 1];
        ASSERT_TRUE(Renewed(star)) << star.x << " " << star.y << " " << star.z;
        // Projected at depth 255 every renewed star lies well inside the picture.
        ASSERT_GE(star.x * 64 / 255 + 160, 61);
        ASSERT_LE(star.x * 64 / 255 + 160, 259);
        ASSERT_GE(star.y * 64 / 255 + 100, 26);
        ASSERT_LE(star.y * 64 / 255 + 100, 174);
    }
}

// Renewals from a known state: the field as the roll seeds it, with the buffer
// at Background, as the draws sample both. The places were taken once from the
// renewal as it stands; any change to its draws (seeds, order, ranges) moves them.
struct RenewalCase {
    const char* name;
    uint8_t star;
    int16_t x, y;
    uint16_t randomB, randomC;  // the random state the renewal leaves
};
class Renewal : public StarFixture, public ::testing::WithParamInterface<RenewalCase> {};

TEST_P(Renewal, PutsTheStarAtItsKnownPlace) {
    const RenewalCase& c = GetParam();
    ASSERT_EQ(Random.B, 0x8914) << "not the known start: the seeding has changed";
    ASSERT_EQ(Random.C, 0x87F2) << "not the known start: the seeding has changed";
    const StarTable before = Stars;
    RespawnStar(c.star);
    const Star& star = Stars.entries[c.star - 1];
    EXPECT_EQ(star.x, c.x);
    EXPECT_EQ(star.y, c.y);
    EXPECT_EQ(star.z, 255);
    EXPECT_EQ(Random.B, c.randomB);
    EXPECT_EQ(Random.C, c.randomC);
    for (uint32_t i = 1; i <= StarCount; ++i) {
        if (i == c.star) continue;
        ASSERT_EQ(std::memcmp(&Stars.entries[i - 1], &before.entries[i - 1], sizeof(Star)), 0) << "star " << i;
    }
}

// Each from the same start: the star's number is part of every seed.
INSTANTIATE_TEST_SUITE_P(FromTheSeededField, Renewal,
                         ::testing::Values(RenewalCase{"FirstStar", 1, -88, 32, 0xB454, 0x10D3},
                                           RenewalCase{"Star77", 77, 184, -48, 0xB498, 0x12BF},
                                           RenewalCase{"LastStar", 200, -364, 188, 0xB30F, 0x11FA}),
                         RowName());

TEST_F(StarFixture, RenewalsInARowGoOnFromTheRandomStateTheLastOneLeft) {
    RespawnStar(1);
    RespawnStar(77);
    RespawnStar(200);
    EXPECT_EQ(Stars.entries[0].x, -88);
    EXPECT_EQ(Stars.entries[0].y, 32);
    EXPECT_EQ(Stars.entries[76].x, -280);
    EXPECT_EQ(Stars.entries[76].y, 20);
    EXPECT_EQ(Stars.entries[199].x, 312);
    EXPECT_EQ(Stars.entries[199].y, -288);
    EXPECT_EQ(Random.B, 0xF7E4);
    EXPECT_EQ(Random.C, 0xE183);
    RespawnStar(1);  // the same star again lands elsewhere: the random state has moved on
    EXPECT_EQ(Stars.entries[0].x, -152);
    EXPECT_EQ(Stars.entries[0].y, -228);
}

TEST_F(StarFixture, DrawingRenewsTheStarsOutsideInTheirOrder) {
    AllStarsAt(396, 0, 100);  // column 413: every star is outside
    const RandomState before = Random;
    for (uint32_t i = 1; i <= StarCount; ++i) RespawnStar(static_cast<uint8_t>(i));
    const StarTable expected = Stars;
    const RandomState expectedRandom = Random;

    AllStarsAt(396, 0, 100);
    Random = before;
    DrawStars();
    EXPECT_EQ(std::memcmp(&Stars, &expected, sizeof Stars), 0);
    EXPECT_EQ(Random.C, expectedRandom.C);
}

TEST(SeedStars, SpreadsTheFieldOverTheDepthsAndRepeats) {
    StartRoll();  // seeds the field
    const StarTable first = Stars;
    for (const Star& star : Stars.entries) {
        EXPECT_GE(star.z, 2);
        EXPECT_LE(star.z, 254);
        EXPECT_GE(star.x, -396);
        EXPECT_LE(star.x, 396);
    }
    EXPECT_EQ(StarSeed, Stars.entries[StarCount - 1].z);  // the seed goes on from the last depth
    int distinctDepths = 0;
    for (int z = 2; z <= 254; ++z)
        for (const Star& star : Stars.entries)
            if (star.z == z) {
                ++distinctDepths;
                break;
            }
    EXPECT_GT(distinctDepths, 50);
    StartRoll();
    EXPECT_EQ(std::memcmp(&Stars, &first, sizeof Stars), 0);
}
}  // namespace
