// A progress bar on the terminal for headless runs that take more than a second.
#pragma once

#include <cstdint>

void ProgressStart(uint64_t expectedFrames);            // 0: the length of the run is not known
void ProgressFrame(uint64_t frame, uint64_t machineTime);
void ProgressExpect(uint64_t expectedFrames);           // the length, once it is known exactly
void ProgressEnd();                                     // clears the bar
