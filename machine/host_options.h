// The host options: how a run of the machine is set up and scripted. They come
// first on the command line; the first argument that is not one, or "--",
// ends them, and the rest is the program's own command tail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SnapshotRequest {
    uint64_t frame = 0;       // 0: the last frame of the run
    std::string path;
};

struct HostOptions {
    bool headless = true;
    uint32_t fps = 70;                 // frames a second of the machine; 0 as fast as it goes
    uint64_t frames = 0;               // end the run after this many frames; 0 never
    std::vector<uint64_t> keyAt;       // a keystroke waits from the moment each of these frames is shown
    int64_t shiftAtCycles = -1;        // a Shift key held from this machine time on
    uint16_t timerSeed = 0;            // the timer's phase when the machine starts
    std::vector<SnapshotRequest> snapshots;
    uint32_t snapshotScale = 1;
    std::string tracePath;
    uint32_t memoryKb = 512;           // free memory the machine gives the program
    std::string commandTail;           // the program's own arguments, joined by single spaces
    std::string wavPath;               // the show's audio as a WAV file
    std::string droPath;               // the FM register stream as a DOSBox Raw OPL capture
    uint8_t fmCore = 0;                // the FM emulation core: 0 mame, 1 ken, 2 nuked, 3 woody
    bool fmWaveforms = false;          // the FM chip starts with waveform select on
};

enum class HostOptionsResult { Run, Done, Error };

// Done when --help or --version was answered on stdout; Error with a message for stderr.
HostOptionsResult ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& message);
const char* HostOptionsHelp();
