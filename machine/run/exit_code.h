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

// What each code means, a row of the help's table (and the Windows zip's
// README.txt): the codes of a stop are the system's ways to stop
// (StopName, machine/platform/stop_signals.h) in their order.
struct ExitCodeRow {
    ExitCode code;
    const char* words;   // nullptr: the stops' codes, in one row
    bool quitKeysToo = false;   // the window's quit keys end so too (named after the words, from the host keys' table)
};
inline constexpr ExitCodeRow ExitCodeRows[] = {
    {ExitDone, "the show ended itself (Shift, or no song file), --frames was reached, or the window was closed", true},
    {ExitFailed, "the run failed: no display, a file it writes, the recording; one line on stderr says why"},
    {ExitRefused, "options that cannot be used"},
    {ExitForSignal(1), nullptr},
    {ExitNoMemory, "too little free memory for the show (--memory-kb)"},
};
