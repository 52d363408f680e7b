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
