// The run's sound: the FM chip rendered in machine time and handed to the
// WAV file and the recording; or, with a sound device, a copy of what the
// device played handed to the WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

void ResetSound();
// The sound device renders the chip from now on (the window's start); any thread may call it once.
void HandSoundToDevice();
void KeepDeviceSound(const int16_t* samples, size_t count);   // the device's thread, after each callback
// Program's thread: everything up to `time`, before which no write can still come.
void StreamSound(uint64_t time);
// A recording takes the samples from now on (its span has begun); before, they go to the WAV alone.
void HandSoundToRecording(bool recordingTakes);
// For a recording: the samples up to `time`; into the WAV too when toWav.
const std::vector<int16_t>& RenderSoundTo(uint64_t time, bool toWav);
