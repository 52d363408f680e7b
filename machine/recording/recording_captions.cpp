#include "machine/recording/recording_captions.h"

#include <algorithm>
#include <string>

#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/recording/recording_encoder.h"

namespace {
struct CaptionsState {
    RecordingSpan span;
    size_t gone = 0;    // the cues of ScreenLinesGone() when last looked at
    size_t sent = 0;    // captions written
};
CaptionsState Captions;

uint64_t Ms(uint64_t cycles) { return (cycles * 1000 + PitHz / 2) / PitHz; }

bool Send(const ScreenLinesCue& cue, std::string& error) {
    const uint64_t start = std::max(cue.start, Captions.span.from), end = std::min(cue.end, Captions.span.to);
    if (start >= end) return true;
    return EncodeCaption(Ms(start - Captions.span.from), Ms(end - Captions.span.from), cue.text, error);
}
}  // namespace

void StartCaptions(const RecordingSpan& span) {
    Captions = CaptionsState{};
    Captions.span = span;
}

bool SendCaptionsUpTo(uint64_t now, bool last, std::string& error) {
    // The lines that have left, as captions: the last of them may still go on
    // into the lines on screen now (its own lines, landed), so it waits.
    const std::vector<ScreenLinesCue>& gone = ScreenLinesGone();
    if (!last && gone.size() == Captions.gone) return true;
    Captions.gone = gone.size();
    const std::vector<ScreenLinesCue> readable = last ? ScreenLinesCues(now) : ReadableCues(gone);
    const size_t ready = last ? readable.size() : readable.empty() ? 0 : readable.size() - 1;
    for (; Captions.sent < ready; ++Captions.sent)
        if (!Send(readable[Captions.sent], error)) return false;
    return true;
}
