// The WAV writer, through libsndfile.
#include "machine/outputs/wav_file.h"

#include <sndfile.h>

#include "machine/pc/fm_chip.h"

namespace {
struct WavOutput {
    SNDFILE* file = nullptr;
    bool failed = false;
};
WavOutput Wav;
}  // namespace

bool OpenWavFile(const char* path) {
    SF_INFO info{};
    info.samplerate = FmSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    Wav = WavOutput{};
    Wav.file = sf_open(path, SFM_WRITE, &info);
    return Wav.file != nullptr;
}

bool WavFileOpen() { return Wav.file != nullptr; }

void AppendWav(const int16_t* samples, size_t count) {
    if (Wav.file == nullptr || count == 0) return;
    if (sf_write_short(Wav.file, samples, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
        Wav.failed = true;
}

bool FinishWavFile() {
    if (Wav.file == nullptr) return true;
    const bool closed = sf_close(Wav.file) == 0;
    Wav.file = nullptr;
    return closed && !Wav.failed;
}
