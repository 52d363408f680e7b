// Renders a fixed register stream through AdPlug's MAME YM3812 core (CEmuopl),
// set up as the machine's FM chip (fm_chip.cpp) sets it up, so that a native
// build and a WebAssembly build of the same core can be compared sample for
// sample.
//
//   fm_parity FILE     writes the samples to FILE (16-bit little-endian mono)
//                      and prints "samples N crc32 XXXXXXXX"
//
// A browser build (with FM_PARITY_NO_MAIN) calls parity_checksum() instead:
// the CRC-32 of the same bytes.
#include <adplug/emuopl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int SampleRate = 49716;
constexpr int Seconds = 20;
constexpr int TotalSamples = SampleRate * Seconds;
constexpr int StepsPerSecond = 8;

struct Operator {
    std::uint8_t flags_mult;    // 20h: tremolo, vibrato, sustain, KSR, multiplier
    std::uint8_t ksl_level;     // 40h: key scale level, attenuation
    std::uint8_t attack_decay;  // 60h
    std::uint8_t sustain_rel;   // 80h
    std::uint8_t wave;          // E0h
};

struct Voice {
    const char* name;
    Operator modulator, carrier;
    std::uint8_t feedback_connection;  // C0h
};

// A few voices of different kinds: sharp and slow envelopes, feedback, additive
// connection, tremolo and vibrato, and (once waveform select is on) the other
// three waveforms.
constexpr std::array<Voice, 6> Voices{{
    {"bass",   {0x01, 0x16, 0xF4, 0x46, 0}, {0x21, 0x14, 0xF3, 0x26, 0}, 0x08},
    {"organ",  {0x21, 0x10, 0xA2, 0x13, 0}, {0x21, 0x14, 0xA2, 0x13, 0}, 0x01},
    {"bell",   {0x07, 0x20, 0xF1, 0x05, 1}, {0x01, 0x12, 0xF2, 0x05, 2}, 0x06},
    {"pad",    {0xE2, 0x1A, 0x31, 0x22, 0}, {0xE1, 0x16, 0x41, 0x23, 3}, 0x0C},
    {"pluck",  {0x11, 0x8A, 0xFA, 0x57, 2}, {0x11, 0x50, 0xF8, 0x56, 1}, 0x0A},
    {"noise",  {0x0F, 0x00, 0xF0, 0x0F, 3}, {0x0E, 0x14, 0xF6, 0x07, 0}, 0x0E},
}};

constexpr std::array<int, 9> ModulatorSlot{0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// F-numbers of the twelve notes of an octave; the block (B0h bits 2-4) is the octave.
constexpr std::array<int, 12> FNumber{0x158, 0x16D, 0x183, 0x19A, 0x1B2, 0x1CC,
                                      0x1E7, 0x204, 0x223, 0x244, 0x266, 0x28B};

struct Write {
    int sample, reg, value;
};

void SetVoice(std::vector<Write>& out, int at, int channel, const Voice& v) {
    int m = ModulatorSlot[channel], c = m + 3;
    for (auto [slot, op] : {std::pair{m, v.modulator}, std::pair{c, v.carrier}}) {
        out.push_back({at, 0x20 + slot, op.flags_mult});
        out.push_back({at, 0x40 + slot, op.ksl_level});
        out.push_back({at, 0x60 + slot, op.attack_decay});
        out.push_back({at, 0x80 + slot, op.sustain_rel});
        out.push_back({at, 0xE0 + slot, op.wave});
    }
    out.push_back({at, 0xC0 + channel, v.feedback_connection});
}

void Note(std::vector<Write>& out, int at, int channel, int note, bool on) {
    int octave = note / 12, f = FNumber[note % 12];
    out.push_back({at, 0xA0 + channel, f & 0xFF});
    out.push_back({at, 0xB0 + channel, (on ? 0x20 : 0) | (octave << 2) | (f >> 8)});
}

// The stream: eight steps a second; each channel strikes its notes on a rhythm
// of its own, a slide moves one voice's pitch between steps, the depth bits of
// BDh change, waveform select comes on after half the time, and in the last
// quarter all nine channels strike chords together, at full tremolo and
// vibrato depth.
//
// Rhythm mode (BDh bit 5) stays off, as the show's player keeps it: the core
// takes the noise of its rhythm voices from the C library's rand(), which is a
// different generator in glibc and in emscripten's libc, so those voices can
// never agree between the two builds.
std::vector<Write> Stream() {
    std::vector<Write> out;
    out.push_back({0, 0x01, 0x00});
    out.push_back({0, 0x08, 0x00});
    out.push_back({0, 0xBD, 0x00});
    for (int ch = 0; ch < 9; ++ch) SetVoice(out, 0, ch, Voices[ch % Voices.size()]);

    constexpr std::array<int, 16> Melody{0, 4, 7, 12, 11, 7, 4, 2, 0, 5, 9, 12, 14, 9, 5, 7};
    constexpr std::array<int, 9> Chord{0, 7, 12, 16, 19, 24, 28, 31, 36};
    constexpr int Steps = Seconds * StepsPerSecond;
    for (int step = 0; step < Steps; ++step) {
        int at = static_cast<int>(static_cast<long long>(step) * SampleRate / StepsPerSecond);
        if (step == Steps / 2) {
            out.push_back({at, 0x01, 0x20});  // waveform select on
            for (int ch = 0; ch < 9; ++ch) SetVoice(out, at, ch, Voices[(ch + 2) % Voices.size()]);
        }
        bool chords = step >= Steps * 3 / 4;
        if (step % 16 == 0) out.push_back({at, 0xBD, chords ? 0xC0 : (step / 16 % 4) << 6});
        for (int ch = 0; ch < 9; ++ch) {
            int note;
            if (chords) {
                if (step % 4 != 0) continue;
                note = 24 + Melody[step / 4 % Melody.size()] + Chord[ch];
            } else {
                int every = 1 + ch % 4;
                if ((step + ch) % every != 0) continue;
                note = 36 + 12 * (ch % 3) + Melody[(step / every + ch) % Melody.size()];
            }
            Note(out, at, ch, note, false);  // key off, then on: a fresh attack
            Note(out, at + 1 + ch, ch, note, true);
        }
        // A slide on channel 1, between the steps.
        int f = 0x200 + (step % 8) * 0x18;
        out.push_back({at + SampleRate / 24, 0xA1, f & 0xFF});
        out.push_back({at + SampleRate / 24, 0xB1, 0x20 | (4 << 2) | (f >> 8)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Write& a, const Write& b) { return a.sample < b.sample; });
    return out;
}

// Renders the stream the way the machine does: up to each write's sample, in
// pieces of changing length (1 to 1,500 samples) so that buffer reuse is tried too.
std::vector<std::int16_t> Render() {
    CEmuopl chip(SampleRate, true, false);
    chip.init();
    std::vector<std::int16_t> samples(TotalSamples);
    int done = 0, piece = 0;
    auto render_to = [&](int end) {
        while (done < end) {
            int n = std::min(end - done, 1 + (piece++ * 337) % 1500);
            chip.update(samples.data() + done, n);
            done += n;
        }
    };
    for (const Write& w : Stream()) {
        if (w.sample >= TotalSamples) break;
        render_to(w.sample);
        chip.write(w.reg, w.value);
    }
    render_to(TotalSamples);
    return samples;
}

std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<std::uint8_t> LittleEndian(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

}  // namespace

extern "C" std::uint32_t parity_checksum() { return Crc32(LittleEndian(Render())); }

#ifndef FM_PARITY_NO_MAIN
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes = LittleEndian(Render());
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fm_parity: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("samples %zu crc32 %08x\n", bytes.size() / 2, static_cast<unsigned>(Crc32(bytes)));
    return 0;
}
#endif
