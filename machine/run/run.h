// One run of the machine: its options, the virtual clock and the scripted
// input on the way, and the outputs it feeds. The hosts hand it their table;
// the program's thread does everything here. Its end is finish.h's.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/exit_code.h"
#include "machine/run/host.h"
#include "machine/run/host_options.h"
#include "machine/run/stopping.h"

// Resets the machine for a run with these options and connects it to the host.
void StartRun(const HostOptions& options, const HostTable& host);
// The lock states the program finds at its start, their lights lit: those of
// --locks-on together with those the desktop or the browser has on. StartRun
// sets those of --locks-on; a host that knows its desktop's calls this before the program runs.
void StartLockStates(uint8_t hostLights);
// The machine time at which --frames ends the run (its frames at the run's rate); 0 without it.
uint64_t FramesEndTime();
// The host on virtual time, for tests, recordings and runs without a display.
extern const HostTable HeadlessHost;
// A run on the headless host: for tests and benchmarks.
void StartHeadless(const HostOptions& options);
// Moves the machine's clock to `time` (every host's way forward), with the
// scripted input and the recording's frames on the way; ends the run at its --frames time.
void AdvanceRunTo(uint64_t time);
