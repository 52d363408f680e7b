// The song file's loader: how its length decides the patterns that are read.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fm_port_log.h"
#include "machine/run/run.h"
#include "music/fm_driver.h"
#include "music/song_state.h"
#include "support/named_rows.h"

namespace {
// In a scratch directory of its own, as the program finds its song in the current one.
struct SongLoader : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    std::string previous;
    void SetUp() override {
        char here[4096];
        previous = getcwd(here, sizeof here) != nullptr ? here : "/";
        ASSERT_EQ(chdir(dir.c_str()), 0);
        StartHeadless(HostOptions{});
        std::memset(&Song, 0, sizeof Song);
    }
    void TearDown() override { (void)chdir(previous.c_str()); }

    // Every byte of the file says where it lies: pattern k's bytes are k + 1.
    static void WriteSong(size_t length) {
        std::vector<char> bytes(length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(i < 151 ? 0x40 : 1 + (i - 151) / PatternBytes);
        std::ofstream("TARVOLE.MIV", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
    }
};

struct LengthCase {
    const char* name;
    size_t length;
    uint8_t patterns;
};
class SongLength : public SongLoader, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(SongLength, DecidesThePatternCount) {
    WriteSong(GetParam().length);
    ASSERT_EQ(LoadSong("TARVOLE.MIV"), 0);
    const uint8_t count = GetParam().patterns;
    EXPECT_EQ(Song.PatternCount, count);
    EXPECT_EQ(Song.CurrentPattern, 1);
    // Slots up to the count hold their patterns; the rest stay empty.
    for (uint8_t slot = 1; slot <= PatternSlots; ++slot) {
        const uint8_t expected = slot <= count ? slot : 0;
        EXPECT_EQ(Cell(slot, 1, 0), expected) << "slot " << int(slot);
        EXPECT_EQ(Cell(slot, 64, 8), expected) << "slot " << int(slot);
    }
    // All nine channels were programmed and their levels set to the quietest.
    for (uint8_t ch = 0; ch < 9; ++ch) EXPECT_EQ(Level[ch], 63);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SongLength,
                         ::testing::Values(LengthCase{"HeaderAndInstrumentsOnly", 151, 0},
                                           LengthCase{"OneByteShortOfAPattern", 726, 0},
                                           LengthCase{"OnePattern", 727, 1},
                                           LengthCase{"PartialPatternNotRead", 151 + 3 * 576 + 100, 3},
                                           LengthCase{"AtMostTwenty", 151 + 25 * 576, 20},
                                           LengthCase{"ShorterThanHeaderAndInstruments", 100, 0},
                                           LengthCase{"CountKeepsItsLow8Bits", 151 + 256 * 576, 0}),
                         RowName());

TEST_F(SongLoader, AShortFileLeavesTheRestOfItsFieldsZero) {
    WriteSong(20);
    ASSERT_EQ(LoadSong("TARVOLE.MIV"), 0);
    EXPECT_EQ(Song.Header[19], 0x40);
    EXPECT_EQ(Song.Header[20], 0);  // order list entries not in the file name pattern 0
    EXPECT_EQ(Song.Instruments[0].bytes[0], 0);
}

TEST_F(SongLoader, AMissingFileGivesItsErrorAndLeavesTheChipUntouched) {
    PortLog log;
    Song.CurrentPattern = 7;
    Level[3] = 11;
    EXPECT_EQ(LoadSong("TARVOLE.MIV"), 2);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(Song.CurrentPattern, 7);
    EXPECT_EQ(Level[3], 11);
}

TEST_F(SongLoader, InstrumentsGoToTheirChannelsRegisters) {
    std::vector<char> bytes(151, 0);
    for (int i = 0; i < 12; ++i) bytes[43 + 5 * 12 + i] = static_cast<char>(0x30 + i);  // channel 5
    std::ofstream("TARVOLE.MIV", std::ios::binary).write(bytes.data(), 151);
    PortLog log;
    ASSERT_EQ(LoadSong("TARVOLE.MIV"), 0);
    const std::vector<RegisterWrite> writes = log.TakeRegisters();
    ASSERT_EQ(writes.size(), 9u * 12);
    // Channel 5's modulator is operator 10, its carrier operator 13.
    EXPECT_EQ(writes[5 * 12 + 0], (RegisterWrite{0x2A, 0x31}));
    EXPECT_EQ(writes[5 * 12 + 6], (RegisterWrite{0x4D, 0x32}));
    EXPECT_EQ(writes[5 * 12 + 10], (RegisterWrite{0xC5, 0x38}));
}
}  // namespace
