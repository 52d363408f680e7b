// Whole runs with the audio outputs: the WAV of the show's sound and the
// DOSBox Raw OPL capture of its register stream.
#include <gtest/gtest.h>

#include <cstring>

#include "support/named_rows.h"
#include "support/launcher.h"

namespace {
// Runs the program with its audio options and takes the resulting files apart by hand. Le puts
// little-endian numbers together without a bounds check, so sizes are tested before it is called;
// ReadWav uses it to walk the chunks of a WAV. The tests then hold the sound and the register
// writes against the trace of the same run, which is why a test that calls EndTime must ask for
// trace.txt. The last test gives an output path in a folder that does not exist.
uint32_t Le(const std::string& bytes, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

struct Wav {
    uint32_t rate = 0, channels = 0, bits = 0;
    std::string data;
};
// Anything without a RIFF/WAVE header comes back with zeros and no data, so the caller's checks
// fail on values.
Wav ReadWav(const std::string& bytes) {
    Wav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
    // Chunks follow the 12-byte file header, each with a 4-byte name and a 4-byte size; fewer than
    // 8 bytes left cannot hold another.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = Le(bytes, at + 4, 4);
        // Offsets count from the chunk's name, so the format fields start at 8: channels at 8 + 2,
        // rate at 8 + 4, bits at 8 + 14.
        if (id == "fmt ") {
            wav.channels = Le(bytes, at + 10, 2);
            wav.rate = Le(bytes, at + 12, 4);
            wav.bits = Le(bytes, at + 22, 2);
        } else if (id == "data") {
            // substr stops at the end of the file if the stated size runs beyond it.
            wav.data = bytes.substr(at + 8, size);
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

struct AudioRun : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
    ProgramRun Run(std::vector<std::string> args) { return RunProgram(INTRO_BINARY, args, dir); }
    std::string File(const std::string& name) { return ReadWholeFile(dir + "/" + name); }
    // The machine time at which the run ended: its last frame.
    double EndTime() {
        const auto frames = TraceLines(dir + "/trace.txt", "frame");
        // Both stay 0 when the trace has no frame line, and EndTime then returns 0.
        unsigned long long number = 0, time = 0;
        if (!frames.empty()) std::sscanf(frames.back().c_str(), "frame %llu %llu", &number, &time);
        return static_cast<double>(time);
    }
};

TEST_F(AudioRun, WavHoldsTheShowsSoundAtTheChipsRate) {
    const ProgramRun run = Run({"--frames", "700", "--wav", "tune.wav", "--trace", "trace.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Wav wav = ReadWav(File("tune.wav"));
    // 1193182 timer cycles a second at 24 cycles a sample is 49715.9, rounded.
    EXPECT_EQ(wav.rate, 49716u);
    EXPECT_EQ(wav.channels, 1u);
    EXPECT_EQ(wav.bits, 16u);
    // A sample every 24 timer cycles, up to the end of the run.
    EXPECT_NEAR(static_cast<double>(wav.data.size() / 2), EndTime() / 24, 1);
    int peak = 0;
    // Two bytes make one sample; the cast to int16_t brings back the sign, so 0xFFFF counts as -1
    // and not 65535.
    for (size_t i = 0; i + 1 < wav.data.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int16_t>(Le(wav.data, i, 2))));
    EXPECT_GT(peak, 3000) << "the tune is heard";
}

TEST_F(AudioRun, OnePassOfTheTuneNeverReachesTheChipsLimit) {
    // 13,400 frames (191 s) hold the whole order list; the emulated chip's output stops at -16384 and 16383.
    const ProgramRun run = Run({"--frames", "13400", "--wav", "tune.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Wav wav = ReadWav(File("tune.wav"));
    int peak = 0;
    size_t quiet = 0, quietest = 0;  // the longest stretch below -50 dB of the chip's range
    for (size_t i = 0; i + 1 < wav.data.size(); i += 2) {
        const int sample = std::abs(static_cast<int16_t>(Le(wav.data, i, 2)));
        peak = std::max(peak, sample);
        // 16384 lowered by 50 dB is about 51.8, hence 52. One louder sample starts the count
        // again.
        quiet = sample < 52 ? quiet + 1 : 0;
        // i counts bytes, two to a sample, so this is one second. The count itself runs from the
        // start, so a silence that began earlier still enters at its full length.
        if (i > 49716 * 2) quietest = std::max(quietest, quiet);  // after the first second
    }
    EXPECT_LT(peak, 16383) << "clipped";
    EXPECT_GT(peak, 8000);
    // A quarter of a second, 12429 samples.
    EXPECT_LT(quietest, 49716u / 4) << "no gap of silence in the tune";
}

TEST_F(AudioRun, SameInputsGiveTheSameAudioAndTheFrameRateDoesNotChangeIt) {
    ASSERT_EQ(Run({"--frames", "700", "--wav", "a.wav", "--dro", "a.dro"}).exitCode, 0);
    ASSERT_EQ(Run({"--frames", "700", "--wav", "b.wav", "--dro", "b.dro"}).exitCode, 0);
    // Compared inside EXPECT_TRUE so that a failure does not print whole binary files.
    EXPECT_TRUE(File("a.wav") == File("b.wav"));
    EXPECT_TRUE(File("a.dro") == File("b.dro"));
    // Half the frames a second over the same ten seconds: the ticks, and so the sound, are the same.
    ASSERT_EQ(Run({"--fps", "35", "--frames", "350", "--wav", "c.wav"}).exitCode, 0);
    const std::string a = ReadWav(File("a.wav")).data, c = ReadWav(File("c.wav")).data;
    // The two runs may end at slightly different times, so only the shared beginning is compared.
    // Ten seconds are about 994,000 bytes; the floor of 800,000 keeps a very short file from
    // passing.
    const size_t common = std::min(a.size(), c.size());
    EXPECT_GT(common, 800000u);
    EXPECT_TRUE(a.compare(0, common, c, 0, common) == 0);
}

TEST_F(AudioRun, DroCaptureHoldsEveryRegisterWriteInOrder) {
    const ProgramRun run = Run({"--frames", "300", "--dro", "tune.dro", "--trace", "trace.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string dro = File("tune.dro");
    // The fixed header is 26 bytes, and the fields up to byte 25 are read below.
    ASSERT_GT(dro.size(), 26u);
    EXPECT_EQ(dro.substr(0, 8), "DBRAWOPL");
    EXPECT_EQ(Le(dro, 8, 2), 2u);
    EXPECT_EQ(Le(dro, 10, 2), 0u);
    EXPECT_EQ(dro[20], 0) << "an OPL2";
    const uint8_t shortDelay = static_cast<uint8_t>(dro[23]), longDelay = static_cast<uint8_t>(dro[24]);
    const size_t codes = static_cast<uint8_t>(dro[25]);
    const size_t pairsAt = 26 + codes;
    // Byte 12 holds the number of pairs, not of bytes, and the register table lies between header
    // and pairs.
    ASSERT_EQ(dro.size(), pairsAt + 2 * Le(dro, 12, 4));
    std::vector<std::pair<unsigned, unsigned>> captured;
    uint64_t ms = 0;
    for (size_t at = pairsAt; at < dro.size(); at += 2) {
        const uint8_t code = static_cast<uint8_t>(dro[at]), value = static_cast<uint8_t>(dro[at + 1]);
        // Delays are stored less one: a short 0 is 1 ms, and a long 1 is 2 * 256 = 512 ms.
        if (code == shortDelay) ms += value + 1;
        else if (code == longDelay) ms += (value + 1) * 256;
        else {
            // Other codes are indexes into the register table, so one beyond it would read from
            // the pairs instead.
            ASSERT_LT(code, codes);
            captured.emplace_back(static_cast<uint8_t>(dro[26 + code]), value);
        }
    }
    EXPECT_EQ(ms, Le(dro, 16, 4));
    EXPECT_NEAR(static_cast<double>(ms), EndTime() * 1000 / 1193182, 1);
    std::vector<std::pair<unsigned, unsigned>> written;
    unsigned index = 0;
    for (const std::string& line : TraceLines(dir + "/trace.txt", "port")) {
        unsigned long long time = 0;
        unsigned port = 0, value = 0;
        std::sscanf(line.c_str(), "port %llu %x %x", &time, &port, &value);
        // Port 0x388 selects a register and 0x389 writes to it, so the selection has to be
        // remembered from one trace line to the next.
        if (port == 0x388) index = value;
        if (port == 0x389) written.emplace_back(index, value);
    }
    // Without this, two empty lists would count as equal.
    EXPECT_GT(written.size(), 500u);
    EXPECT_EQ(captured, written);
}

struct OutputOption {
    const char* name;
    const char* option;
};
class UnwritableOutput : public AudioRun, public ::testing::WithParamInterface<OutputOption> {};

TEST_P(UnwritableOutput, IsAHostFailureBeforeTheShowStarts) {
    const ProgramRun run = Run({GetParam().option, "no-such-dir/out", "--trace", "trace.txt", "--frames", "5"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("no-such-dir/out"), std::string::npos);
    // The trace path itself can be written, so the lack of lines shows that no frame was run.
    EXPECT_TRUE(TraceLines(dir + "/trace.txt", "").empty());
}

INSTANTIATE_TEST_SUITE_P(Options, UnwritableOutput,
                         ::testing::Values(OutputOption{"Wav", "--wav"}, OutputOption{"Dro", "--dro"}), RowName());
}  // namespace
