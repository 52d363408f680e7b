// The host options: how a run of the machine is set up and scripted. They come
// first on the command line; the first argument that is not one, or "--",
// ends them, and the rest is the program's own command tail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc/pc_core.h"

struct OutputVerbs;

struct SnapshotRequest {
    uint64_t frame = 0;       // 0: the last frame of the run
    std::string path;
};

struct HostOptions {
    bool headless = false;             // a window unless asked otherwise
    bool fullscreen = false;
    bool desktopLights = false;        // the real keyboard's lights follow the machine's (X11)
    uint32_t fps = ModeRefreshHz;      // frames a second of the machine; 0 as fast as it goes (frame_rate.h)
    uint64_t frames = 0;               // end the run after this many frames; 0 never
    std::vector<uint64_t> keyAt;       // a keystroke waits from the moment each of these frames is shown
    int64_t shiftAtCycles = -1;        // a Shift key held from this machine time on
    uint16_t timerSeed = 0;            // the timer's phase when the machine starts
    bool timerSeedGiven = false;       // a window picks its own phase unless one is given
    std::vector<SnapshotRequest> snapshots;
    uint32_t snapshotScale = 1;
    std::string tracePath;
    uint32_t memoryKb = 512;           // free memory the machine gives the program
    std::string commandTail;           // the program's own arguments, joined by single spaces
    int64_t rightShiftAtCycles = -1;   // the right Shift key held from this machine time on
    int64_t shiftReleaseAtCycles = -1; // both Shift keys let go at this machine time
    std::vector<int64_t> keyAtCycles;  // a keystroke waits from each of these machine times
    uint16_t locksOn = 0;              // KeyFlags lock bits (4-6) on at power-on, their lights lit
    std::string textMemoryPath;        // the text display memory written here when a run ends in text mode
    std::string recordPath;            // a video of the run (.mp4, .mkv, .webm or .gif)
    uint8_t recordQuality = 0;         // its size against its quality: a row of the recorder's levels
    int64_t recordFromCycles = -1;     // the clip: the recording starts at this machine time; -1 at the start
    int64_t recordToCycles = -1;       // and ends at this one; -1 with the show
    uint32_t recordFps = 0;            // the video's frames a second; 0: the machine's
    uint32_t recordWidth = 0;          // the video's size, 4:3; 0: the recorder's own
    uint32_t recordHeight = 0;
    std::string captionsPath;          // the credit lines with their times on screen, WebVTT or SubRip
    std::string wavPath;               // the show's audio as a WAV file
    std::string droPath;               // the FM register stream as a DOSBox Raw OPL capture
    uint8_t fmCore = 0;                // the FM emulation core: 0 mame, 1 ken, 2 nuked, 3 woody
    bool fmWaveforms = false;          // the FM chip starts with waveform select on
    uint8_t volume = 100;              // the window's sound, 0-100 (never the WAV's or the recording's)
    uint32_t windowWidth = 0;          // the window's first drawable size; 0: as --scale or 960 x 736
    uint32_t windowHeight = 0;
    uint32_t windowScale = 0;          // the window's first picture at 320N x 240N, with the lights' strip; 0: none asked
    std::vector<std::string> given;    // the options given, in their order
    bool installedSongOnly = false;    // the song from the data folder only, never the current folder's
    std::string dataFolder;            // not an option: files are looked for here after the current folder
    // The show as a screensaver: silent, no key reaches the machine, SIGTERM ends it with code 0.
    bool screensaver = false;
    bool saverRoot = false;            // in XScreenSaver's window, or else the root window
    uint64_t saverWindow = 0;          // in this X window; 0: none named
    bool saverSound = false;           // the screensaver plays the tune
};

enum class HostOptionsResult { Run, Done, Error };

// Done when --help or --version was answered on stdout; Error with a message for stderr.
// Each option is one row of a table that gives its name, its value, its help line
// and how it applies; a repeated option (but those that say they repeat), a value
// that looks like an option, a flag given a value and options that contradict
// each other are errors.
HostOptionsResult ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& message);
// The usage and the option table's help, under the name the program was started as.
std::string HostOptionsHelp(std::string_view program);
// The table's rows as --help words them, for a host that gives its own help (the page).
struct HostOptionWords {
    std::string_view name;   // "--fps"
    std::string_view value;  // "N"; empty for a flag
    std::string_view help;   // one line, for the host to wrap
    bool onAPage;            // a page takes it
};
std::vector<HostOptionWords> HostOptionRows();
// An X window's id as XScreenSaver and xwininfo write it: decimal, or hexadecimal after 0x; never 0.
bool ParseWindowId(std::string_view text, uint64_t& id);
// The files a run writes, each with the option that names it, in the option table's order.
struct NamedOutput {
    const char* option;
    std::string path;
    const char* const* endings;  // those its name may have (in any case), nullptr-ended; nullptr: any
    const OutputVerbs* verbs;    // the output that writes it
    uint64_t frame;              // a picture's frame (0: the last)
};
std::vector<NamedOutput> OutputPaths(const HostOptions& options);
// The first option given that a page cannot take (with a hint of what the page has instead), or empty.
std::string OptionRefusedOnAPage(const HostOptions& options);
// The files a run writes; a path that names another of them, or one of the
// song's names (the song itself through any link, or a name that differs only
// in case in the song's folder), or that has another form's ending, is refused.
bool CheckOutputPaths(const HostOptions& options, const std::vector<std::string>& songs, std::string& message);
