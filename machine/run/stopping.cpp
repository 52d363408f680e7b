#include "machine/run/stopping.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <optional>

#include "machine/outputs/recorder.h"

namespace {
constexpr int NoCode = -1;
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> StopCode{NoCode};  // an ExitCode's value once one is asked for
std::atomic<bool> CutShort{false};
pthread_t ProgramThread;
std::atomic<bool> ProgramThreadKnown{false};

void OnSignal(int signal) {
    // Answered on the program's thread, where a write the finish waits on is to be interrupted.
    if (ProgramThreadKnown.load() && !pthread_equal(pthread_self(), ProgramThread)) {
        pthread_kill(ProgramThread, signal);
        return;
    }
    const int saved = errno;
    int none = NoCode;
    if (!StopCode.compare_exchange_strong(none, ExitForSignal(signal).value) && CutShort.exchange(true)) {
        // A third: the finish did not answer the second. Nothing has a scratch
        // name now (signals are held while a file is renamed), so nothing is left.
        EndEncoderAtOnce();
        _exit(StopCode.load());
    }
    errno = saved;
}
}  // namespace

void InstallStopSignals() {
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

void RequestStop(ExitCode code) {
    int none = NoCode;
    StopCode.compare_exchange_strong(none, code.value);
}

bool StopRequested() { return StopCode.load() != NoCode; }

std::optional<ExitCode> StopCodeAsked() {
    const int code = StopCode.load();
    if (code == NoCode) return std::nullopt;
    return ExitCode(static_cast<uint8_t>(code));
}

bool FinishCutShort() { return CutShort.load(); }

void HoldStopSignals(bool hold) {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int s : StopSignals) sigaddset(&stops, s);
    pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}
