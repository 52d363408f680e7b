// The scripted input of a run: keystrokes at frames and at machine times, the
// Shift keys held and let go at machine times.
#pragma once

#include <cstdint>

#include "machine/run/host_options.h"

void StartScriptedInput(const HostOptions& options);   // delivers what is due at time 0
uint64_t NextScriptedInputTime();                      // UINT64_MAX when nothing is left
void DeliverScriptedInputUpTo(uint64_t time);
// A keystroke for frame N waits from the moment frame N is presented.
void DeliverKeysUpToFrame(uint64_t frame);
