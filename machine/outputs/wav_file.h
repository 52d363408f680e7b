// The show's audio as a WAV file, 16-bit mono at the chip's own rate,
// streamed as the run goes; the header's sizes are written at the finish. Its
// 32-bit sizes hold 11:59:54 of sound: a longer run fails there, in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool OpenWavFile(const std::string& path, std::string& error);
bool WavFileOpen();
bool AppendWav(const int16_t* samples, size_t count);   // false on a write error (WavError says which)
bool FinishWavFile(std::string& error);                 // whole under its scratch name; false on a write error
bool PlaceWavFile(std::string& error);                  // the finished file given its name
void AbandonWavFile();                                  // nothing of it left, an earlier file untouched
const std::string& WavError();
