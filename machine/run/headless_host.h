// The headless host: the machine on virtual time, scripted input, pictures
// and traces written to files. Tests start it directly.
#pragma once

#include "machine/run/host_options.h"

void StartHeadless(const HostOptions& options);  // resets the machine for a run with these options
void HeadlessAdvanceTo(uint64_t time);            // moves the clock, with the scripted events on the way
