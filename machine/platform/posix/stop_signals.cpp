#include "machine/platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

static_assert(StopHangup == SIGHUP && StopInterrupt == SIGINT && StopTerminate == SIGTERM);

namespace {
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
void (*Stop)(int) = nullptr;
pthread_t ProgramThread;
std::atomic<bool> ProgramThreadKnown{false};

void OnSignal(int signal) {
    // Answered on the program's thread, where a write the finish waits on is to be interrupted.
    if (ProgramThreadKnown.load() && !pthread_equal(pthread_self(), ProgramThread)) {
        pthread_kill(ProgramThread, signal);
        return;
    }
    const int saved = errno;
    Stop(signal);
    errno = saved;
}
}  // namespace

void CatchStopSignals(void (*stop)(int signal)) {
    Stop = stop;
    ProgramThread = pthread_self();
    ProgramThreadKnown.store(true);
    // Without SA_RESTART: a write that waits (a pipe nobody reads) returns, so
    // that a second signal can cut the finish short.
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : StopSignals) sigaction(s, &action, nullptr);
    // A reader of standard output that has gone (`| head`) must not end the run
    // before its files are finished: the text screen's lines are then lost, nothing more.
    // A file-size limit (ulimit -f) fails the write with EFBIG instead of killing the run.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void BlockStopSignals(bool hold) {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int s : StopSignals) sigaddset(&stops, s);
    pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

const char* StopName(int stop) {
    switch (stop) {
        case StopHangup: return "SIGHUP";
        case StopInterrupt: return "Ctrl+C (SIGINT)";
        case StopTerminate: return "SIGTERM";
        default: return "a signal";
    }
}
