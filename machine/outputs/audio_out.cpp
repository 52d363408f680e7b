/*
 * Feeds the WAV file from one of three sources: samples rendered here as machine time advances, a
 * copy of what the sound device played, or those rendered for the recorder. The outputs must be
 * open before HandAudioToDevice, which decides there whether a copy is kept, and
 * FinishAudioOutputs comes last.
 */
#include "machine/outputs/audio_out.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "machine/outputs/dro_file.h"
#include "machine/pc/fm_chip.h"
#include "machine/outputs/recorder.h"
#include "machine/outputs/wav_file.h"

namespace {
std::vector<int16_t> Samples;
std::atomic<bool> DeviceRenders{false};
std::atomic<bool> KeepCopy{false};
std::mutex CopyLock;
std::vector<int16_t> DeviceCopy;

void WriteDeviceCopy() {
    Samples.clear();
    {
        std::lock_guard<std::mutex> hold(CopyLock);
        // The swap keeps the lock short: the device's thread never waits for the file write, and
        // gets an empty buffer back.
        Samples.swap(DeviceCopy);
    }
    AppendWav(Samples.data(), Samples.size());
}
}  // namespace

void HandAudioToDevice() {
    // Stored first, so a thread that sees DeviceRenders set also sees this choice.
    KeepCopy.store(WavFileOpen());
    DeviceRenders.store(true);
}

void KeepDeviceAudio(const int16_t* samples, size_t count) {
    // Without a WAV file nothing drains DeviceCopy, and it would grow without end.
    if (!KeepCopy.load()) return;
    std::lock_guard<std::mutex> hold(CopyLock);
    DeviceCopy.insert(DeviceCopy.end(), samples, samples + count);
}

bool OpenAudioOutputs(const HostOptions& options, std::string& message) {
    if (!options.wavPath.empty() && !OpenWavFile(options.wavPath.c_str())) {
        message = "intro: cannot write the audio file " + options.wavPath;
        return false;
    }
    if (!options.droPath.empty() && !OpenDroFile(options.droPath.c_str())) {
        message = "intro: cannot write the register capture " + options.droPath;
        return false;
    }
    return true;
}

// The returned buffer is reused, so its contents last only until the next render or stream call.
const std::vector<int16_t>& RenderAudioOutputsTo(uint64_t time) {
    Samples.clear();
    RenderFmAudio(time, Samples);
    if (WavFileOpen()) AppendWav(Samples.data(), Samples.size());
    return Samples;
}

void StreamAudioOutputs(uint64_t time) {
    if (Recording()) return;  // the recorder takes the samples frame by frame
    if (DeviceRenders.load()) {
        if (KeepCopy.load()) WriteDeviceCopy();
        return;
    }
    if (!WavFileOpen()) {
        SkipFmAudio(time);
        return;
    }
    Samples.clear();
    RenderFmAudio(time, Samples);
    AppendWav(Samples.data(), Samples.size());
}

bool FinishAudioOutputs(uint64_t endTime) {
    StreamAudioOutputs(endTime);
    // Both results are taken before they are combined, so a failed WAV file does not stop the
    // capture from being finished.
    const bool wav = FinishWavFile();
    const bool dro = FinishDroFile(endTime);
    return wav && dro;
}
