#include "machine/platform/wake_up.h"

#include <windows.h>

namespace {
// An auto-reset event: set by a wake, taken by the wait that it ends.
HANDLE Wake = nullptr;
}  // namespace

bool OpenWakeUp(std::string& reason) {
    Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (Wake == nullptr) {
        reason = "cannot make an event (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

void WakeUp() { SetEvent(Wake); }

// The window's messages come to this thread's queue: waiting for the event or
// any message ends when either comes.
void WaitForWakeUp(int ms, int) {
    MsgWaitForMultipleObjects(1, &Wake, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
    ResetEvent(Wake);
}
