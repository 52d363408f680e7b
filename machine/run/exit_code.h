// The codes a run ends with: the show's own (0, or 203 when the machine has too
// little memory for it), 1 for a failure said in one line, 2 for options that
// were refused, 128 + the number of a signal that ended it.
#pragma once

#include <cstdint>

struct ExitCode {
    uint8_t value = 0;
    // The show's own code passes through as it is; any other is one of the names below.
    constexpr explicit ExitCode(uint8_t code = 0) : value(code) {}
    constexpr bool operator==(const ExitCode&) const = default;
};

constexpr ExitCode ExitDone{0};
constexpr ExitCode ExitFailed{1};
constexpr ExitCode ExitRefused{2};
constexpr ExitCode ExitNoMemory{203};
constexpr ExitCode ExitForSignal(int signal) { return ExitCode(static_cast<uint8_t>(128 + signal)); }
constexpr bool IsSignalExit(ExitCode code) { return code.value > 128; }
