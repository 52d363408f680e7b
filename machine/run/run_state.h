// The state of the run, shared by its files (the clock and hooks, the finish).
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/host.h"
#include "machine/run/host_options.h"

struct RunState {
    HostOptions options;
    HostTable host{};
    uint32_t fps = ModeRefreshHz;
    uint64_t frameBaseTime = 0;
    uint64_t framesSinceBase = 0;
    uint64_t limitTime = 0;            // --frames as a machine time; 0: no limit
    bool finishing = false;
};
extern RunState Run;
