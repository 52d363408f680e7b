/*
 * Turns the requested start, end and rate into a span, then converts between machine cycles and
 * frame numbers in whole-number arithmetic.
 */
#include "machine/recording/recording_span.h"

#include <cstdio>

#include "machine/pc/pc_core.h"

uint32_t RecordingRate(uint32_t recordFps, uint32_t runFps, const RecordingLevel& level) {
    if (recordFps != 0) return recordFps;
    if (runFps != 0) return runFps;
    return level.fps != 0 ? level.fps : ModeRefreshHz;
}

RecordingSpan SpanOf(int64_t fromCycles, int64_t toCycles, uint32_t fps) {
    RecordingSpan span;
    span.from = fromCycles > 0 ? static_cast<uint64_t>(fromCycles) : 0;
    // A negative end leaves the default, UINT64_MAX, so the span stays open.
    if (toCycles >= 0) span.to = static_cast<uint64_t>(toCycles);
    span.fps = fps;
    return span;
}

uint64_t VideoFrameStart(const RecordingSpan& span, uint64_t frame) { return span.from + (frame - 1) * PitHz / span.fps; }

// At 70 frames a second, an end exactly one second after the start gives 70 frames, and one cycle
// more gives 71.
uint64_t FramesBefore(const RecordingSpan& span, uint64_t end) {
    if (end <= span.from) return 0;
    // The last j with (j - 1) * PitHz / fps < end - from, rounded down: (j - 1) * PitHz < (end - from) * fps.
    return ((end - span.from) * span.fps + PitHz - 1) / PitHz;
}

std::string SpanSeconds(uint64_t cycles) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(cycles) / PitHz);
    return text;
}
