// The recording's span of the machine's clock and its rate. Video frame j
// (from 1) covers [from + (j - 1) / fps, from + j / fps): it is made at the
// end of that span and shows the machine frame on screen at its start (the
// last presented by then): at the machine's own rate every machine frame
// once, at a lower one the frames on screen at those moments.
#pragma once

#include <cstdint>
#include <string>

#include "machine/recording/recording_forms.h"

struct RecordingSpan {
    uint64_t from = 0;
    uint64_t to = UINT64_MAX;
    uint32_t fps = 70;
};

// The video's rate: --record-fps's, else --fps's, else the level's own, else
// the mode's 70 (0 stands for no value given at each).
uint32_t RecordingRate(uint32_t recordFps, uint32_t runFps, const RecordingLevel& level);
RecordingSpan SpanOf(int64_t fromCycles, int64_t toCycles, uint32_t fps);
// The start of video frame `frame` (from 1).
uint64_t VideoFrameStart(const RecordingSpan& span, uint64_t frame);
// The frames of a span that ends: those that start before its end.
uint64_t FramesBefore(const RecordingSpan& span, uint64_t end);
// Seconds of the machine's clock as messages give them, to a tenth: "199.8".
std::string SpanSeconds(uint64_t cycles);
