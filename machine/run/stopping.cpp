#include "machine/run/stopping.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace {
std::atomic<int> StopCode{-1};
std::atomic<bool> Holding{false};
std::atomic<int> HeldSignal{0};

void OnSignal(int signal) {
    int none = -1;
    if (StopCode.compare_exchange_strong(none, 128 + signal)) return;
    if (Holding.load()) {
        HeldSignal.store(128 + signal);
        return;
    }
    _exit(128 + signal);
}
}  // namespace

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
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

void RequestStop(ExitCode code) {
    int none = -1;
    StopCode.compare_exchange_strong(none, code.value);
}

bool StopRequested() { return StopCode.load() >= 0; }
int StopCodeAsked() { return StopCode.load(); }

void HoldSecondSignal(bool hold) {
    Holding.store(hold);
    if (!hold)
        if (const int code = HeldSignal.load(); code != 0) _exit(code);
}
