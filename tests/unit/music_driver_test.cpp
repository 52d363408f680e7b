// The FM driver's register sequences.
#include <gtest/gtest.h>

#include <cstring>

#include "fm_port_log.h"
#include "machine/pc/fm_chip.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "music/fm_driver.h"
#include "music/song_state.h"
#include "support/named_rows.h"
#include "support/test_entries.h"

namespace {
// Song and Level are globals that outlive a test, so both are cleared here; leftovers would change
// the expected bytes.
struct FmDriver : ::testing::Test {
    void SetUp() override {
        StartHeadless(HostOptions{});
        std::memset(&Song, 0, sizeof Song);
        std::memset(Level, 0, sizeof Level);
        // Byte 2 is what NoteOn sends to the carrier's level register. It differs per channel to
        // show whose instrument was used: 10h for channel 0, 18h for channel 8.
        for (uint8_t ch = 0; ch < 9; ++ch) Song.Instruments[ch].bytes[2] = static_cast<uint8_t>(0x10 + ch);
    }
    PortLog log;
};

TEST_F(FmDriver, OneWriteIsIndexSixStatusReadsDataAndAWait) {
    const uint64_t calls = ServiceCallsMade();
    FmWrite(0xB3, 0x2A);
    const std::vector<PortWriteSeen> writes = log.Take();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].port, 0x388);
    EXPECT_EQ(writes[0].value, 0xB3);
    EXPECT_EQ(writes[1].port, 0x389);
    EXPECT_EQ(writes[1].value, 0x2A);
    // Each port access is one service call and one I/O cycle: the six reads lie between.
    EXPECT_EQ(ServiceCallsMade() - calls, 8u);
    // With the index write at cycle t, the reads take t+1 to t+6 and the data write lands at t+7.
    EXPECT_EQ(writes[1].time - writes[0].time, 7u);
    EXPECT_EQ(FmRegister(0xB3), 0x2A);
}

struct NoteCase {
    const char* name;
    uint16_t note;
    uint8_t ch;
    std::vector<RegisterWrite> writes;
};
class NoteOnWrites : public FmDriver, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteOnWrites, LevelFrequencyAndBlockWithKeyOn) {
    NoteOn(GetParam().note, GetParam().ch);
    EXPECT_EQ(log.TakeRegisters(), GetParam().writes);
}

// A note n above 0 has block (n - 1) / 12 and semitone (n - 1) % 12. The last byte is 20h for
// key-on, plus block times 4, plus the top two bits of the frequency number: note 96 is semitone
// 11 of block 7, so 20h + 1Ch + 2 = 3Eh. Note 97 reaches block 8, where 20h + 20h + 1 = 41h
// carries out of the key-on bit; an OR would give 21h.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteOnWrites,
    ::testing::Values(NoteCase{"NoNote", 0, 0, {}},
                      NoteCase{"CInBlock0", 1, 0, {{0x43, 0x10}, {0xA0, 0x72}, {0xB0, 0x21}}},
                      NoteCase{"BInBlock0", 12, 0, {{0x43, 0x10}, {0xA0, 0xB5}, {0xB0, 0x22}}},
                      NoteCase{"CInBlock1", 13, 0, {{0x43, 0x10}, {0xA0, 0x72}, {0xB0, 0x25}}},
                      NoteCase{"BInBlock7OnChannel8", 96, 8, {{0x55, 0x18}, {0xA8, 0xB5}, {0xB8, 0x3E}}},
                      NoteCase{"Note97LeavesKeyOnClear", 97, 0, {{0x43, 0x10}, {0xA0, 0x72}, {0xB0, 0x41}}}),
    RowName());

struct DecayCase {
    const char* name;
    uint8_t level;
    std::vector<RegisterWrite> writes;  // three calls on channel 4 (carrier offset 12)
};
class DecaySteps : public FmDriver, public ::testing::WithParamInterface<DecayCase> {};

TEST_P(DecaySteps, AttenuationClimbsByTwoAndStops) {
    Level[4] = GetParam().level;
    // DecayStep adds 2 while the low six bits are below 62, and writes the register even when
    // nothing changes: 59 gives 61, 63, 63. Going on from 62 would make 64 and carry into the key
    // scaling bits.
    for (int i = 0; i < 3; ++i) DecayStep(4);
    EXPECT_EQ(log.TakeRegisters(), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DecaySteps,
    ::testing::Values(DecayCase{"From60StopsAt62", 60, {{0x4C, 0x3E}, {0x4C, 0x3E}, {0x4C, 0x3E}}},
                      DecayCase{"From59StopsAt63", 59, {{0x4C, 0x3D}, {0x4C, 0x3F}, {0x4C, 0x3F}}},
                      // bits 6-7 (key scaling) are kept and not counted
                      DecayCase{"From61WithBits6And7", 0xFD, {{0x4C, 0xFF}, {0x4C, 0xFF}, {0x4C, 0xFF}}},
                      DecayCase{"From0WithBit7", 0x80, {{0x4C, 0x82}, {0x4C, 0x84}, {0x4C, 0x86}}}),
    RowName());

TEST_F(FmDriver, AfterProgramAllADecayStepWritesTheQuietestLevel) {
    // Level starts at 0 and the instruments hold 10h to 18h, so 3Fh shows that ProgramAll itself
    // sets Level to 63. Left at 0, the first step would write 02h.
    ProgramAll();
    log.Take();
    for (uint8_t ch = 0; ch < 9; ++ch) DecayStep(ch);
    const std::vector<RegisterWrite> writes = log.TakeRegisters();
    ASSERT_EQ(writes.size(), 9u);
    for (uint8_t ch = 0; ch < 9; ++ch) EXPECT_EQ(writes[ch], (RegisterWrite{uint8_t(0x43 + OperatorOffset(ch)), 0x3F}));
}

TEST_F(FmDriver, DefaultVoiceWritesItsThirteenRegistersInOrder) {
    // Channel 4 has its modulator at offset 9 and its carrier at 12. The thirteenth write clears
    // the low frequency byte in A4h, which ProgramVoice leaves alone.
    DefaultVoice(4);
    EXPECT_EQ(log.TakeRegisters(), (std::vector<RegisterWrite>{{0x29, 0xC2},
                                                               {0x49, 0x20},
                                                               {0x69, 0x50},
                                                               {0x89, 0xF3},
                                                               {0xE9, 0x00},
                                                               {0x2C, 0xC2},
                                                               {0x4C, 0x3E},
                                                               {0x6C, 0x43},
                                                               {0x8C, 0xF5},
                                                               {0xEC, 0x91},
                                                               {0xC4, 0x00},
                                                               {0xB4, 0x00},
                                                               {0xA4, 0x00}}));
}

TEST_F(FmDriver, ProgramVoiceWritesModulatorThenCarrierThenKeysOff) {
    Instrument voice;
    // Each value carries its byte's index, so the expected writes name their source: bytes 1, 3,
    // 5, 7 and 10 go to the modulator, 0, 2, 4, 6 and 9 to the carrier, 8 to C0h plus the channel.
    // Byte 11 (ABh) reaches no register.
    for (uint8_t i = 0; i < 12; ++i) voice.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    ProgramVoice(7, voice);  // operator offset 17
    EXPECT_EQ(log.TakeRegisters(), (std::vector<RegisterWrite>{{0x31, 0xA1},
                                                               {0x51, 0xA3},
                                                               {0x71, 0xA5},
                                                               {0x91, 0xA7},
                                                               {0xF1, 0xAA},
                                                               {0x34, 0xA0},
                                                               {0x54, 0xA2},
                                                               {0x74, 0xA4},
                                                               {0x94, 0xA6},
                                                               {0xF4, 0xA9},
                                                               {0xC7, 0xA8},
                                                               {0xB7, 0x00}}));
}

// Programming reads the song's instruments and changes none of them, so every
// later programming (each start of the player) gives the chip the same voices.
TEST_F(FmDriver, ProgramAllLeavesTheSongsInstrumentsAndRepeatsItsWrites) {
    // Channels lie 11h apart, more than the 12 bytes of an instrument, so no two instrument bytes
    // are equal and a mixed-up channel shows. The largest is 88h + 0Bh = 93h.
    for (uint8_t ch = 0; ch < 9; ++ch)
        for (uint8_t i = 0; i < 12; ++i) Song.Instruments[ch].bytes[i] = static_cast<uint8_t>(0x11 * ch + i);
    const SongState before = Song;
    ProgramAll();
    const std::vector<RegisterWrite> first = log.TakeRegisters();
    EXPECT_EQ(std::memcmp(&Song, &before, sizeof Song), 0);
    ProgramAll();
    EXPECT_EQ(log.TakeRegisters(), first);
    ASSERT_EQ(first.size(), 9u * 12);
    EXPECT_EQ(first[12 * 3 + 5], (RegisterWrite{0x2B, 0x33}));  // channel 3's carrier 20h (offset 8 + 3) from byte 0
}

TEST_F(FmDriver, OperatorOffsetsFollowTheChipsLayout) {
    // The modulators come in threes that start 8 apart: ch / 3 * 8 + ch % 3, so channel 5 has 8 +
    // 2 = 10. Offsets 3 to 5 belong to the carriers of channels 0 to 2.
    const uint8_t expected[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    for (uint8_t ch = 0; ch < 9; ++ch) EXPECT_EQ(OperatorOffset(ch), expected[ch]);
}
}  // namespace
