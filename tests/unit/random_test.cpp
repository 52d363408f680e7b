/*
 * Pins the random generator to hand-worked numbers. The fixture clears the generator's record and
 * the song data and can set the timer, so what TimerRandom and MixRandom take in is known. The
 * tests check the returned byte and the fields left behind, because the next call starts from
 * those sums.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "music/song_state.h"
#include "render/random.h"

namespace {
struct RandomFixture : ::testing::Test {
    void SetUp() override {
        StartHeadless(HostOptions{});
        Random = RandomState{};
        std::memset(&Song, 0, sizeof Song);
    }
    // The next two timer reads give 00h (low byte of 0200h) and then 01h (high byte of 01FEh).
    void TimerAboutToRead0Then1() {
        Timer.loadTime = 0;
        Timer.clock = 32511;
        Timer.readHighByte = false;
    }
};

TEST_F(RandomFixture, TimerRandomWorkedExample) {
    TimerAboutToRead0Then1();
    EXPECT_EQ(TimerRandom(), 0xA9);
    EXPECT_EQ(Random.A, 0);
    EXPECT_EQ(Random.B, 0xA9);
    EXPECT_EQ(Random.C, 0xA9);
    EXPECT_EQ(TimerRandom(), 0x51);
    EXPECT_EQ(Random.A, 1);
    EXPECT_EQ(Random.B, 0xA8);
    EXPECT_EQ(Random.C, 0x151);
}

TEST_F(RandomFixture, MixRandomSamplesAtTheNewRunningSum) {
    TimerAboutToRead0Then1();
    TimerRandom();
    TimerRandom();
    std::memset(Song.Patterns, 0x10, sizeof Song.Patterns);
    ASSERT_EQ(SampleAreaByte(0x1F9), 0x10);
    // A is old C plus the argument, 151h + 5 = 156h. B is old B plus old C, A8h + 151h = 1F9h. C
    // is A xor B, AFh, which with the sample 10h gives BFh.
    EXPECT_EQ(MixRandom(5), 0xBF);
    EXPECT_EQ(Random.A, 0x156);
    EXPECT_EQ(Random.B, 0x1F9);
    EXPECT_EQ(Random.C, 0xAF);
    EXPECT_EQ(Random.S, 0x10);
}

TEST_F(RandomFixture, MixRandomFromTheStartReturnsTheFirstByte) {
    Song.Header[0] = 0x5C;
    EXPECT_EQ(MixRandom(0), 0x5C);
    EXPECT_EQ(Random.A, 0);
    EXPECT_EQ(Random.B, 0);
    EXPECT_EQ(Random.C, 0);
}

TEST_F(RandomFixture, SumsWrapAtSixteenBits) {
    Random.B = 0xFFF0;
    Random.C = 0x0020;
    // B will wrap to this offset, FFF0h + 20h = 10h. A wraps to the same value, so C is 0 and the
    // sample comes back unchanged.
    const uint8_t sample = SampleAreaByte(0x0010);
    const uint8_t result = MixRandom(0xFFF0);
    EXPECT_EQ(Random.A, 0x0010);
    EXPECT_EQ(Random.B, 0x0010);
    EXPECT_EQ(Random.C, 0x0000);
    EXPECT_EQ(result, sample);
}
}  // namespace
