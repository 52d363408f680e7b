#include "machine/platform/stop_signals.h"

#include <signal.h>

#include <initializer_list>

static_assert(StopHangup == SIGHUP && StopInterrupt == SIGINT && StopTerminate == SIGTERM);

void CatchStopSignals(void (*stop)(int signal)) {
    struct sigaction action = {};
    action.sa_handler = stop;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    // A reader of standard output that has gone (`| head`) must not end the run
    // before its files are finished: the text screen's lines are then lost, nothing more.
    // A file-size limit (ulimit -f) fails the write with EFBIG instead of killing the run.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
