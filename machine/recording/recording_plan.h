// A recording without scripted input covers the whole show: one pass of the
// credit list, a key at its last frame, five seconds of the closing, Shift,
// and the final screen held three seconds. Its plan is known before anything
// runs, so that a span past its end is refused at once and the progress bar
// counts its frames.
#pragma once

#include <cstdint>
#include <string>

#include "machine/recording/recording.h"

struct WholeShowPlan {
    bool whole = false;             // no scripted input: the run is the whole show
    uint64_t keyAtFrame = 0;        // the key that ends the credit roll
    int64_t shiftAtCycles = -1;     // the Shift that ends the closing
    uint64_t frames = 0;            // the video frames of the span, for the progress bar
    std::string refusal;            // a span past the show's end: the line that says so
};

// `scripted`: keys, Shift or --frames given (the run ends as they say).
WholeShowPlan PlanWholeShow(const RecordingRequest& request, bool scripted);
// The line for a span that starts at or past the show's end (`end` on the machine's clock).
std::string PastTheEnd(uint64_t from, uint64_t end);
