// The sound device: its callback (on the device's own thread) renders the FM
// chip, and its playing position is the clock the program is paced by.
#pragma once

#include <cstdint>

void OpenSoundDevice();       // window's thread; a missing device means a silent show, said in one line
void CloseSoundDevice();      // fades to silence first, so the speaker does not click
bool SoundDeviceActive();
// The machine time the device has reached, with the lead that keeps every write ahead of its samples.
uint64_t SoundDeviceClockNow();
// Stops the device's callbacks, or starts them again counting on from where they stopped.
void PauseSoundDevice(bool paused);
// What the speaker gets, 0-100 of the chip's level; muting keeps the level for
// unmuting. The WAV and the recording always take the chip's own samples. Any thread.
void SetSoundVolume(int volume);
int SoundVolume();
void SetSoundMuted(bool muted);
bool SoundMuted();
