// The one way out of a run: every end, clean or not, finishes every file the
// run writes and then lets the host end the process with the code.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/exit_code.h"

// Why a run ends; every end goes through FinishRun.
enum class RunEnd : uint8_t {
    ShowExit,      // the program ended itself
    Stopped,       // --frames, the window closed, a signal
    Failed,        // a host failure, already said in one line
};
// Finishes every file (trace, pictures, text memory, WAV, DRO, recording) and ends the process.
[[noreturn]] void FinishRun(ExitCode code, RunEnd why);
// Outputs that failed, a stop asked for: the run ends here (program's thread).
void EndIfAsked();
