// The emulated FM chip: ports, stamped writes rendered at their own sample,
// register 01h's waveform gate, rendering on another thread.
#include <gtest/gtest.h>

#include <thread>

#include "machine/pc/fm_chip.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "support/named_rows.h"
#include "support/test_entries.h"

namespace {
void Write(uint8_t reg, uint8_t value) {
    PortWrite(0x388, reg);
    PortWrite(0x389, value);
}

// A plain tone on channel 0: the modulator silent, the carrier loud and held.
void KeyOnTone(uint8_t carrierWave) {
    Write(0x20, 0x01);
    Write(0x40, 0x3F);  // modulator silent
    Write(0x23, 0x01);
    Write(0x43, 0x00);
    Write(0x63, 0xF0);  // instant attack
    Write(0x83, 0x00);  // sustain at full level
    Write(0xE3, carrierWave);
    Write(0xC0, 0x01);  // both operators to the output
    Write(0xA0, 0x44);
    Write(0xB0, 0x32);  // key on, block 4
}

std::vector<int16_t> RenderFor(uint64_t cycles) {
    std::vector<int16_t> out;
    RenderFmAudio(MachineClock() + cycles, out);
    return out;
}

std::vector<int16_t> ToneWith(FmCore core, bool waveSelect, uint8_t wave) {
    HostOptions options;
    options.fmCore = static_cast<uint8_t>(core);
    StartHeadless(options);
    if (waveSelect) Write(0x01, 0x20);
    KeyOnTone(wave);
    return RenderFor(PitHz / 20);
}

TEST(FmChip, StatusReadsSixAndDataGoesToTheLatchedIndex) {
    StartHeadless(HostOptions{});
    EXPECT_EQ(PortRead(0x388), 0x06);
    Write(0xA3, 0x5A);
    PortWrite(0x389, 0x77);  // a second data write goes to the same index
    EXPECT_EQ(FmRegister(0xA3), 0x77);
    EXPECT_EQ(FmRegister(0x01), 0x00);  // cold boot: every register 0
}

struct GateCase {
    const char* name;
    FmCore core;
    bool gatesWaveforms;  // a YM3812 model: E0h-F5h are heard only with 01h bit 5 set
};
class WaveformSelect : public ::testing::TestWithParam<GateCase> {};

TEST_P(WaveformSelect, Register01hDecidesWhetherWaveformsAreHeard) {
    const std::vector<int16_t> sine = ToneWith(GetParam().core, false, 0);
    const std::vector<int16_t> halfSineGated = ToneWith(GetParam().core, false, 1);
    const std::vector<int16_t> halfSine = ToneWith(GetParam().core, true, 1);
    ASSERT_EQ(sine.size(), halfSine.size());
    int16_t peak = 0;
    for (int16_t s : sine) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 1000) << "the tone is heard";
    EXPECT_NE(sine, halfSine) << "with waveform select on, E3h changes the sound";
    // Ken's core plays the gated operator as a sine of the opposite sign: the same sound.
    int magnitudeGap = 0;
    for (size_t i = 0; i < sine.size(); ++i)
        magnitudeGap = std::max(magnitudeGap, std::abs(std::abs(sine[i]) - std::abs(halfSineGated[i])));
    if (GetParam().gatesWaveforms)
        EXPECT_LE(magnitudeGap, 2) << "with waveform select off, E3h has no effect";
    else
        EXPECT_GT(magnitudeGap, 1000);
}

INSTANTIATE_TEST_SUITE_P(Cores, WaveformSelect,
                         ::testing::Values(GateCase{"Mame", FmCore::Mame, true}, GateCase{"Ken", FmCore::Ken, true},
                                           GateCase{"Nuked", FmCore::Nuked, false},
                                           GateCase{"Woody", FmCore::Woody, false}),
                         RowName());

TEST(FmChip, HostOptionStartsWithWaveformSelectOn) {
    HostOptions options;
    options.fmWaveforms = true;
    StartHeadless(options);
    EXPECT_EQ(FmRegister(0x01), 0x20);
    KeyOnTone(1);
    const std::vector<int16_t> halfSine = RenderFor(PitHz / 20);
    EXPECT_EQ(halfSine, ToneWith(FmCore::Mame, true, 1));
}

TEST(FmChip, WritesTakeEffectAtTheSampleOfTheirTime) {
    StartHeadless(HostOptions{});
    std::vector<int16_t> out;
    // 1000 samples of silence, then the key-on: the first sound is at sample 1000 or just after.
    AdvanceRunTo(1000 * TimerCyclesPerFmSample - 40);  // the tone's writes take 40 cycles
    KeyOnTone(0);
    RenderFmAudio(2000 * TimerCyclesPerFmSample, out);
    ASSERT_EQ(out.size(), 2000u);
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    EXPECT_GE(first, 999u);
    EXPECT_LT(first, 1010u);
    // Rendering in pieces gives the same samples as at once.
    StartHeadless(HostOptions{});
    AdvanceRunTo(1000 * TimerCyclesPerFmSample - 40);
    KeyOnTone(0);
    std::vector<int16_t> pieces;
    for (uint64_t t = 7; t < 2000 * TimerCyclesPerFmSample; t += 1237) RenderFmAudio(t, pieces);
    RenderFmAudio(2000 * TimerCyclesPerFmSample, pieces);
    EXPECT_EQ(pieces, out);
}

TEST(FmChip, RendersOnAnotherThreadWhileThePortsAreWritten) {
    StartHeadless(HostOptions{});
    std::vector<int16_t> rendered;
    std::atomic<uint64_t> until{0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load()) RenderFmAudio(until.load(), rendered);
    });
    for (int i = 0; i < 200; ++i) {
        KeyOnTone(static_cast<uint8_t>(i & 3));
        AdvanceRunTo(MachineClock() + 500);
        until.store(MachineClock());
    }
    done.store(true);
    audio.join();
    RenderFmAudio(MachineClock(), rendered);
    EXPECT_EQ(rendered.size(), (MachineClock() + TimerCyclesPerFmSample - 1) / TimerCyclesPerFmSample);
}
}  // namespace
