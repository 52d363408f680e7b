#include "machine/run/stopping.h"

#include <atomic>
#include <cstdlib>
#include <optional>

#include "machine/platform/stop_signals.h"

namespace {
constexpr int NoCode = -1;
std::atomic<int> StopCode{NoCode};  // an ExitCode's value once one is asked for
std::atomic<bool> CutShort{false};

// On the program's thread where the system lets it be (POSIX), else on a thread of the system's.
void OnSignal(int signal) {
    int none = NoCode;
    if (!StopCode.compare_exchange_strong(none, ExitForSignal(signal).value) && CutShort.exchange(true)) {
        // A third: the finish did not answer the second. Nothing has a scratch
        // name now (signals are held while a file is renamed), so nothing is left.
        std::_Exit(StopCode.load());
    }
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

bool FinishCutShort() { return CutShort.load(); }

void HoldStopSignals(bool hold) { BlockStopSignals(hold); }
