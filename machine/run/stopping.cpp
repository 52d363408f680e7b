#include "machine/run/stopping.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <optional>

#include "machine/outputs/recorder.h"

namespace {
constexpr int NoCode = -1;
std::atomic<int> StopCode{NoCode};  // an ExitCode's value once one is asked for
std::atomic<bool> Holding{false};
std::atomic<int> HeldSignal{NoCode};

void OnSignal(int signal) {
    const ExitCode code = ExitForSignal(signal);
    int none = NoCode;
    if (StopCode.compare_exchange_strong(none, code.value)) return;
    if (Holding.load()) {
        HeldSignal.store(code.value);
        return;
    }
    // Ends at once: an encoder still finishing would go on writing into a file that has no name.
    EndEncoderAtOnce();
    _exit(code.value);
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
    int none = NoCode;
    StopCode.compare_exchange_strong(none, code.value);
}

bool StopRequested() { return StopCode.load() != NoCode; }

std::optional<ExitCode> StopCodeAsked() {
    const int code = StopCode.load();
    if (code == NoCode) return std::nullopt;
    return ExitCode(static_cast<uint8_t>(code));
}

void HoldSecondSignal(bool hold) {
    Holding.store(hold);
    if (!hold)
        if (const int code = HeldSignal.load(); code != NoCode) _exit(code);
}
