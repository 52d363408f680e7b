#include "machine/run/sound.h"

#include <atomic>
#include <mutex>

#include "machine/outputs/recorder.h"
#include "machine/outputs/wav_file.h"
#include "machine/pc/fm_chip.h"

namespace {
std::vector<int16_t> Samples;
std::atomic<bool> DeviceRenders{false};
std::atomic<bool> KeepCopy{false};
std::mutex CopyLock;
std::vector<int16_t> DeviceCopy;
bool RecordingTakes = false;
}  // namespace

void ResetSound() {
    DeviceRenders.store(false);
    KeepCopy.store(false);
    const std::lock_guard<std::mutex> hold(CopyLock);
    DeviceCopy.clear();
}

void HandSoundToDevice() {
    KeepCopy.store(WavFileOpen());
    DeviceRenders.store(true);
}

void KeepDeviceSound(const int16_t* samples, size_t count) {
    if (!KeepCopy.load()) return;
    const std::lock_guard<std::mutex> hold(CopyLock);
    DeviceCopy.insert(DeviceCopy.end(), samples, samples + count);
}

const std::vector<int16_t>& RenderSoundTo(uint64_t time, bool toWav) {
    Samples.clear();
    RenderFmAudio(time, Samples);
    if (toWav) AppendWav(Samples.data(), Samples.size());
    return Samples;
}

void HandSoundToRecording(bool recordingTakes) { RecordingTakes = recordingTakes; }

void StreamSound(uint64_t time) {
    if (RecordingTakes) return;  // the recording takes the samples frame by frame
    // Before a recording's span the chip still plays every write, so the span sounds as in the whole show.
    if (Recording()) {
        RenderSoundTo(time, WavFileOpen());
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
    RenderSoundTo(time, true);
}
