// The credit lines as the machine sees them drawn: the glyphs the program
// looks up from one presented frame to the next are the text of that frame.
// The roll draws the newest line first and the lines that landed before it
// after it, so a frame's glyphs are the new line followed by lines the
// machine has seen already. A frame without glyphs has no line on screen;
// the text mode has none. Captions, the page's live region and the
// recording's subtitle track all come from here, so every host gives the same
// lines at the same machine times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lines that stood on screen together, from `start` to `end` (machine times of
// the frames that first showed them and first showed something else).
struct ScreenLinesCue {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string text;    // the lines top first, each after the first on a new line
    uint64_t landed = UINT64_MAX;   // the newest line (the last) stood whole from here: its LandingFrames-th frame
};

// A new line is readable once it has landed in its slot: it grows from a speck
// at the centre over this many frames, the last of them at its full size.
constexpr uint64_t LandingFrames = 236;

// The cues as captions: a line counts from the frame it has landed on; until
// then the lines before it stand alone (a cue's newest line is its last).
std::vector<ScreenLinesCue> ReadableCues(const std::vector<ScreenLinesCue>& cues);

// Called at each change of the lines as the captions have them (ReadableCues), on the
// program's thread: `lines` as a cue's text (empty: none now), `newest` the line that has
// just landed (or empty).
using ScreenLinesListener = void (*)(uint64_t time, std::string_view lines, std::string_view newest);

// Starts watching (a run's start): the cues kept from here; the listener may be nullptr.
void WatchScreenLines(ScreenLinesListener listener);
// The cues so far, as captions (ReadableCues); one still on screen ends at `now`.
std::vector<ScreenLinesCue> ScreenLinesCues(uint64_t now);
// The cues whose lines have left the screen, in order (a recording's track takes each as it ends).
const std::vector<ScreenLinesCue>& ScreenLinesGone();

// The machine's side (glyph lookups, a frame presented, a mode set).
void NoteGlyphLookup(uint8_t code);
void NoteFramePresented(uint64_t time);
void NoteModeSet(uint64_t time);
