#include "machine/platform/stop_signals.h"

#include <windows.h>

namespace {
void (*Stop)(int) = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: Stop(StopInterrupt); return TRUE;
        case CTRL_BREAK_EVENT: Stop(StopTerminate); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            Stop(StopHangup);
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
// no file-size limit signal.
void CatchStopSignals(void (*stop)(int signal)) {
    Stop = stop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
