// One run of the machine: its options, the virtual clock and the scripted
// input on the way, the outputs it feeds, and the one way out. The hosts hand
// it their table; the program's thread does everything here.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/host.h"
#include "machine/run/host_options.h"

// Opens the files the options ask for (trace, WAV, DRO, recording); false with a line for stderr.
bool OpenRunOutputs(const HostOptions& options, std::string& error);
// A run that cannot start: every output opened is removed, no earlier file of its name touched.
void AbandonRunOutputs();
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
void HeadlessAdvanceTo(uint64_t time);   // moves the clock, with the scripted events on the way

// Any thread, or a signal handler: the run is to end with this code at its next pace point.
void RequestStop(int code);
bool StopRequested();

// Why a run ends; every end goes through FinishRun.
enum class RunEnd : uint8_t {
    ShowExit,      // the program ended itself
    Stopped,       // --frames, the window closed, a signal
    Failed,        // a host failure, already said in one line
};
// Finishes every file (trace, pictures, text memory, WAV, DRO, recording) and ends the process.
[[noreturn]] void FinishRun(uint8_t code, RunEnd why);

// Frames a second of the machine's clock (an unpaced run counts at the mode's 70 Hz).
uint32_t RunFps();
