// The show's audio as a WAV file: 16-bit mono at the chip's own rate.
#pragma once

#include <cstddef>
#include <cstdint>

bool OpenWavFile(const char* path);               // false when the file cannot be written
bool WavFileOpen();
void AppendWav(const int16_t* samples, size_t count);
bool FinishWavFile();                             // false on a write error
