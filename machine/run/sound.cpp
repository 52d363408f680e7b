#include "machine/run/sound.h"

#include <atomic>
#include <mutex>

#include "machine/recording/recording.h"
#include "machine/outputs/wav_file.h"
#include "machine/pc/fm_chip.h"

namespace {
std::vector<int16_t> Samples;
std::atomic<bool> DeviceRenders{false};
std::atomic<bool> KeepCopy{false};
std::mutex CopyLock;
std::vector<int16_t> DeviceCopy;
}  // namespace

void ResetSound() {
    DeviceRenders.store(false);
    KeepCopy.store(false);
    const std::lock_guard<std::mutex> hold(CopyLock);
    DeviceCopy.clear();
}

void HandSoundToDevice() {
    // Set before DeviceRenders, so StreamSound never finds the device rendering with this choice
    // still open.
    KeepCopy.store(WavFileOpen());
    DeviceRenders.store(true);
}

void KeepDeviceSound(const int16_t* samples, size_t count) {
    if (!KeepCopy.load()) return;
    const std::lock_guard<std::mutex> hold(CopyLock);
    DeviceCopy.insert(DeviceCopy.end(), samples, samples + count);
}

void StreamSound(uint64_t time) {
    // The recording takes the same samples as the WAV, as they are made (before
    // its span too: the chip plays every write, so the span sounds as in the whole show).
    if (Recording()) {
        Samples.clear();
        const uint64_t first = FmSamplesRendered();
        RenderFmAudio(time, Samples);
        if (WavFileOpen()) AppendWav(Samples.data(), Samples.size());
        RecordSamples(Samples.data(), Samples.size(), first);
        return;
    }
    if (DeviceRenders.load()) {
        if (!KeepCopy.load()) return;
        Samples.clear();
        {
            const std::lock_guard<std::mutex> hold(CopyLock);
            Samples.swap(DeviceCopy);
        }
        AppendWav(Samples.data(), Samples.size());
        return;
    }
    if (!WavFileOpen()) return SkipFmAudio(time);
    Samples.clear();
    RenderFmAudio(time, Samples);
    AppendWav(Samples.data(), Samples.size());
}
