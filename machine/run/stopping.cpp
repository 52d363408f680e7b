#include "machine/run/stopping.h"

#include <atomic>
#include <cstdlib>
#include <optional>

#include "machine/outputs/recorder.h"
#include "machine/platform/stop_signals.h"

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
    std::_Exit(code.value);
}
}  // namespace

void InstallStopSignals() { CatchStopSignals(OnSignal); }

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
        if (const int code = HeldSignal.load(); code != NoCode) std::_Exit(code);
}
