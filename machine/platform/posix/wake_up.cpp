#include "machine/platform/wake_up.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// A pipe: a byte written wakes the window's thread's poll.
int WakeRead = -1;
int WakeWrite = -1;
}  // namespace

bool OpenWakeUp(std::string& reason) {
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    WakeRead = wake[0];
    WakeWrite = wake[1];
    return true;
}

void WakeUp() {
    const char wake = 1;
    const ssize_t written = write(WakeWrite, &wake, 1);
    (void)written;  // a full pipe has a wake waiting already
}

void WaitForWakeUp(int ms, int displayConnection) {
    pollfd wait[2] = {{WakeRead, POLLIN, 0}, {displayConnection, POLLIN, 0}};
    poll(wait, displayConnection >= 0 ? 2 : 1, displayConnection >= 0 ? ms : (ms < 5 ? ms : 5));
    char wakes[64];
    while (read(WakeRead, wakes, sizeof wakes) > 0) {
    }
}
