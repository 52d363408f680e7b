// How a run is asked to stop: by a signal (Ctrl+C, a terminal gone, a polite
// kill), or by a host (its window closed, a failure). The first asks: the run
// finishes every file and ends with 128 + the signal's number. A second
// signal, or one after a host's stop, cuts the finish short: what is whole
// gets its name, the rest is dropped (earlier files of their names stay as
// they were), and nothing waits any more. A third ends the process at once.
#pragma once

#include <optional>

#include "machine/run/exit_code.h"

// The handlers for SIGINT, SIGTERM and SIGHUP, answered on the calling (the
// program's) thread; SIGPIPE and SIGXFSZ ignored, so that a gone reader or a
// file-size limit shows as a write error.
void InstallStopSignals();
// Any thread, or a signal handler: the run is to end with this code at its next pace point.
void RequestStop(ExitCode code);
bool StopRequested();
// The code asked for, if one was.
std::optional<ExitCode> StopCodeAsked();
// A second signal came: the finish places what is whole and waits for nothing more.
bool FinishCutShort();
// While a file gets its name and its line is said, a signal waits (on the program's thread).
void HoldStopSignals(bool hold);
