// The sound device: its callback (on the device's own thread) renders the FM
// chip, and its playing position is the clock the program is paced by.
#pragma once

#include <cstdint>

void OpenSoundDevice();       // window's thread; a missing device means a silent show, said in one line
void CloseSoundDevice();      // fades to silence first, so the speaker does not click
bool SoundDeviceActive();
// The machine time the device has reached, with the lead that keeps every write ahead of its samples.
uint64_t SoundDeviceClockNow();
