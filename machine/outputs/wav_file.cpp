#include "machine/outputs/wav_file.h"

#include <cstring>

#include "machine/pc/fm_chip.h"

namespace {
// The RIFF sizes are 32-bit: the data chunk holds at most this many bytes
// (11:59:54 of sound at the chip's rate). A longer run fails when it gets there.
constexpr uint64_t MostDataBytes = 0xFFFFFFFFu - 36;
constexpr uint32_t UnknownLength = 0xFFFFFFFFu;

struct WavState {
    OutputFile file;
    uint64_t samples = 0;
    uint64_t mostBytes = MostDataBytes;
};
WavState Wav;
uint64_t LimitForTests = MostDataBytes;

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// RIFF, WAVE, a 16-byte fmt chunk (PCM, mono, 16 bits) and the data chunk's
// head; a stream of unknown length says so in both sizes.
void Header(uint8_t (&h)[44], uint64_t samples, bool lengthKnown) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples * 2 > MostDataBytes ? MostDataBytes : samples * 2);
    std::memcpy(h, "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\0\0\0\0\0\0\0\0\x02\0\x10\0data\0\0\0\0", 44);
    Put32(h + 4, lengthKnown ? 36 + dataBytes : UnknownLength);
    Put32(h + 24, FmSampleRate);
    Put32(h + 28, FmSampleRate * 2);
    Put32(h + 40, lengthKnown ? dataBytes : UnknownLength);
}
}  // namespace

void SetWavLimitForTests(uint64_t dataBytes) { LimitForTests = dataBytes; }

int OpenWav(const OutputRequest& request, std::string& error) {
    Wav = WavState{};
    Wav.mostBytes = LimitForTests;
    uint8_t header[44];
    if (OpenOutput(Wav.file, request.path)) {
        Header(header, 0, Wav.file.seekable);
        if (WriteOutput(Wav.file, header, sizeof header)) return 0;
    }
    error = Wav.file.error;
    AbandonOutput(Wav.file);
    return -1;
}

bool WavFileOpen() { return OutputOpen(Wav.file); }

bool AppendWav(const int16_t* samples, size_t count) {
    if (!OutputOpen(Wav.file)) return true;
    if ((Wav.samples + count) * 2 > Wav.mostBytes) {
        if (Wav.file.error.empty()) Wav.file.error = WriteFailure(Wav.file.path, "a WAV file holds at most 4 GiB of sound (11:59:54)");
        return false;
    }
    Wav.samples += count;
    // The file is little-endian, as this machine is.
    return WriteOutput(Wav.file, samples, count * 2);
}

std::string WavFailure(int) { return Wav.file.error; }

bool FinishWav(int, const OutputEnd&, std::string& error) {
    if (!Wav.file.error.empty() || !FlushOutput(Wav.file)) {
        error = Wav.file.error;
        return false;
    }
    uint8_t header[44];
    Header(header, Wav.samples, true);
    if ((!Wav.file.seekable || RewriteOutput(Wav.file, header, sizeof header, 0)) && StageOutput(Wav.file)) return true;
    error = Wav.file.error;
    return false;
}

bool PlaceWav(int, std::string& said) {
    if (PlaceOutput(Wav.file)) return true;
    said = Wav.file.error;
    return false;
}

void AbandonWav(int) { AbandonOutput(Wav.file); }

const OutputVerbs WavOutput = {OpenWav, FinishWav, PlaceWav, AbandonWav, WavFailure};
