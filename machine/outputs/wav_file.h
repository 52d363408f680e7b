// The show's audio as a WAV file, 16-bit mono at the chip's own rate,
// streamed as the run goes; the header's sizes are written at the finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool OpenWavFile(const std::string& path, std::string& error);
bool WavFileOpen();
bool AppendWav(const int16_t* samples, size_t count);   // false on a write error (WavError says which)
bool FinishWavFile(std::string& error);                 // false on a write error
void AbandonWavFile();                                  // a run that failed before it began
const std::string& WavError();
