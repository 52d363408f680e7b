// What a run knows of the host that shows it: a small table of functions that
// the headless, window and web hosts each fill. The run calls them on the
// program's thread and never asks which host it has.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/exit_code.h"

struct HostTable {
    // The display changed (a frame, a mode change, the text at a delay): show it now.
    void (*frameShown)();
    // Holds the program until real time reaches this machine time; returns at once
    // when the run is asked to stop. A host on virtual time returns at once.
    void (*paceTo)(uint64_t machineTime);
    // The machine time that real time has reached; 0 for a host on virtual time.
    uint64_t (*realTimeNow)();
    // A picture of what is shown, as a PNG; false with a line for stderr.
    bool (*snapshot)(const std::string& path, std::string& error);
    // The program ended by itself in text mode and every file is finished: a host
    // that shows the display keeps that last screen in view until the user is done.
    void (*showEnded)();
    // Ends the process with the code, after the run has finished every file.
    void (*exit)(ExitCode code);
};
