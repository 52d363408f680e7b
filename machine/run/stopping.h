// How a run is asked to stop: by a signal (Ctrl+C, a terminal gone, a polite
// kill), or by a host (its window closed). The first asks: the run finishes its
// files and ends with 128 + the signal's number. A second signal, or one after
// a host's stop, ends the process at once: the files not yet finished vanish
// (they have no names yet) and earlier files of their names stay as they were.
#pragma once

#include "machine/run/exit_code.h"

// The handlers for SIGINT, SIGTERM and SIGHUP; SIGPIPE and SIGXFSZ ignored, so
// that a gone reader or a file-size limit shows as a write error.
void InstallStopSignals();
// Any thread, or a signal handler: the run is to end with this code at its next pace point.
void RequestStop(ExitCode code);
bool StopRequested();
// The code asked for; -1 when none was.
int StopCodeAsked();
// While every finished file gets its name, a second signal waits until they all have one.
void HoldSecondSignal(bool hold);
