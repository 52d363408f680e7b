// The show's audio as a WAV file, 16-bit mono at the chip's own rate,
// streamed as the run goes; the header's sizes are written at the finish. Its
// 32-bit sizes hold 11:59:54 of sound: a longer run fails there, in one line.
// A WAV that goes where nothing can be rewritten (a pipe, a terminal) says
// "length unknown" in its sizes (0xFFFFFFFF), as streaming tools write it, and
// its reader takes the samples up to the stream's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/outputs/output_file.h"

int OpenWav(const OutputRequest& request, std::string& error);
bool FinishWav(int slot, const OutputEnd& end, std::string& error);   // whole, its sizes written; false on a write error
bool PlaceWav(int slot, std::string& said);                           // the finished file given its name
void AbandonWav(int slot);                                            // nothing of it left, an earlier file untouched
std::string WavFailure(int slot);                                     // the first write error, or empty
extern const OutputVerbs WavOutput;

bool WavFileOpen();
bool AppendWav(const int16_t* samples, size_t count);   // false on a write error (WavFailure says which)
