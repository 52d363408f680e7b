// The FM synthesis chip, a YM3812, behind ports 388h (index latch on write,
// status on read) and 389h (data). Each data write is stamped with the
// machine time it was made at and queued; RenderFmAudio turns the queue into
// samples, applying each write at its own sample. The main flow writes ports;
// rendering may run on another thread (an audio callback) at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The emulation cores of Debian's AdPlug library that can stand in for the chip.
enum class FmCore : uint8_t {
    Mame,   // the default: MAME's YM3812 model (waveform select as on the chip)
    Ken,    // Ken Silverman's OPL2 emulator (waveform select as on the chip; one per process)
    Nuked,  // Nuked OPL3 (an OPL3: waveforms always selectable)
    Woody,  // the DOSBox-derived OPL3 core (waveforms always selectable)
};

// Each core's name as the options take it and a word on it for a newcomer, in FmCore's order.
struct FmCoreRow {
    FmCore core;
    const char* name;
    const char* words;
};
extern const FmCoreRow FmCores[4];

struct FmChipSetup {
    FmCore core = FmCore::Mame;
    bool waveSelectOn = false;  // register 01h starts at 20h, as a later card's chip allowed
};

// The chip's clock is 3,579,545 Hz and it makes a sample every 72 cycles; the
// timer's input clock is a third of the crystal's, so one sample is exactly
// 24 timer cycles (49,715.9 a second, 49,716 nominal).
constexpr uint32_t FmSampleRate = 49716;
constexpr uint64_t TimerCyclesPerFmSample = 24;

void SetFmChipSetup(const FmChipSetup& setup);  // used by the next ResetFmChip
// Told of every register write with its machine time, on the program's thread
// (a capture of the register stream listens here); nullptr for none.
using FmWriteListener = void (*)(uint8_t reg, uint8_t value, uint64_t time);
void SetFmWriteListener(FmWriteListener listener);
void ResetFmChip();                             // cold boot: every register 0, nothing queued

// Appends the samples from the last rendered one up to machine time `time`
// (exclusive) to `out`, applying every queued write at its sample. Writes
// stamped before the samples already rendered apply at once. Returns the count
// appended. Safe to call on one other thread while the main flow writes ports.
size_t RenderFmAudio(uint64_t time, std::vector<int16_t>& out);
uint64_t FmSamplesRendered();

// Drops the queued writes due before machine time `time` and counts their
// samples as rendered: for a run in which nobody listens.
void SkipFmAudio(uint64_t time);
