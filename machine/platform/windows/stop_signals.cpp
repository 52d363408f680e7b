#include "machine/platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace {
void (*Stop)(int) = nullptr;
std::atomic<bool> Held{false};

// On a thread of the system's: a held stop waits until it is let go.
void Deliver(int signal) {
    while (Held.load()) Sleep(1);
    Stop(signal);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: Deliver(StopInterrupt); return TRUE;
        case CTRL_BREAK_EVENT: Deliver(StopTerminate); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            Deliver(StopHangup);
            // Windows ends the process when this returns (or a few seconds
            // after the event, whatever it does): the run finishes its files
            // meanwhile and ends the process itself.
            Sleep(INFINITE);
            return TRUE;
        default: return FALSE;
    }
}
}  // namespace

// A write to a gone reader fails with EPIPE on Windows already, and there is
// no file-size limit signal; the console's events interrupt no write.
void CatchStopSignals(void (*stop)(int signal)) {
    Stop = stop;
    // Ctrl+C may come ignored from the program's start (a window program's, a new process group's).
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void BlockStopSignals(bool hold) { Held.store(hold); }

const char* StopName(int stop) {
    switch (stop) {
        case StopHangup: return "the console closed, a logoff or a shutdown";
        case StopInterrupt: return "Ctrl+C";
        case StopTerminate: return "Ctrl+Break";
        default: return "a stop";
    }
}
