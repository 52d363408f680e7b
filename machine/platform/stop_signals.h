// The system's ways of asking a program to stop, delivered as the POSIX
// signal numbers they are or stand for, on which the exit code is built
// (128 + the number): on Windows the console's Ctrl+C is StopInterrupt,
// Ctrl+Break StopTerminate, and the console closed, the user's logoff or the
// system's shutdown StopHangup.
#pragma once

constexpr int StopHangup = 1;
constexpr int StopInterrupt = 2;
constexpr int StopTerminate = 15;
// The stops in the order the help lists them.
constexpr int Stops[] = {StopHangup, StopInterrupt, StopTerminate};
// How this system's user asks for one: "SIGTERM", "Ctrl+Break".
const char* StopName(int stop);

// `stop` is called with the number on the thread that called this (the
// program's) where the system can do that (POSIX: a signal that reaches
// another thread is passed on to it), else on a thread of the system's
// (Windows); it may only set atomics or end the process. A signal ends a write
// that waits (a pipe nobody reads; POSIX: no SA_RESTART), so that a second can
// cut the finish short; on Windows the writes are given up between their
// pieces. Also makes a write to a gone reader or past a file-size limit fail
// instead of ending the process. Where the system ends the process as soon as
// its handler returns (a closed console), the handler waits there for the run
// to end the process itself.
void CatchStopSignals(void (*stop)(int signal));
// While held, a stop waits until it is let go (on the calling thread on POSIX; everywhere on Windows).
void BlockStopSignals(bool hold);
