#include "machine/outputs/wav_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/outputs/output_file.h"
#include "machine/pc/fm_chip.h"
#include "machine/platform/positioned_io.h"

namespace {
// The RIFF sizes are 32-bit: the data chunk holds at most this many bytes
// (11:59:54 of sound at the chip's rate). A longer run fails when it gets there.
constexpr uint64_t MostDataBytes = 0xFFFFFFFFu - 36;

struct WavOutput {
    OutputFile file;
    uint64_t samples = 0;
    uint64_t mostBytes = MostDataBytes;
};
WavOutput Wav;
uint64_t LimitForTests = MostDataBytes;

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// RIFF, WAVE, a 16-byte fmt chunk (PCM, mono, 16 bits) and the data chunk's head.
void Header(uint8_t (&h)[44], uint64_t samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples * 2 > MostDataBytes ? MostDataBytes : samples * 2);
    std::memcpy(h, "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\0\0\0\0\0\0\0\0\x02\0\x10\0data\0\0\0\0", 44);
    Put32(h + 4, 36 + dataBytes);
    Put32(h + 24, FmSampleRate);
    Put32(h + 28, FmSampleRate * 2);
    Put32(h + 40, dataBytes);
}
}  // namespace

bool OpenWavFile(const std::string& path, std::string& error) {
    Wav = WavOutput{};
    Wav.mostBytes = LimitForTests;
    uint8_t header[44];
    Header(header, 0);
    if (!OpenOutput(Wav.file, path) || !WriteOutput(Wav.file, header, sizeof header)) {
        error = Wav.file.error;
        AbandonOutput(Wav.file);
        return false;
    }
    return true;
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

const std::string& WavError() { return Wav.file.error; }

void SetWavLimitForTests(uint64_t dataBytes) { LimitForTests = dataBytes; }

bool FinishWavFile(std::string& error) {
    if (!OutputOpen(Wav.file)) return true;
    uint8_t header[44];
    Header(header, Wav.samples);
    bool ok = FlushOutput(Wav.file);
    // A pipe cannot go back to the header; its reader takes the stream as it came.
    if (ok && WriteAt(Wav.file.fd, header, sizeof header, 0) != static_cast<int64_t>(sizeof header) && errno != ESPIPE) {
        Wav.file.error = WriteFailure(Wav.file.path, std::strerror(errno));
        ok = false;
    }
    ok = ok && StageOutput(Wav.file);
    if (!ok) {
        error = Wav.file.error;
        AbandonOutput(Wav.file);
    }
    return ok;
}

bool PlaceWavFile(std::string& error) {
    if (PlaceOutput(Wav.file)) return true;
    error = Wav.file.error;
    return false;
}

void AbandonWavFile() { AbandonOutput(Wav.file); }
