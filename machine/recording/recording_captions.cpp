#include "machine/recording/recording_captions.h"

#include <algorithm>
#include <string>

#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/recording/recording_encoder.h"

namespace {
struct CaptionsState {
    RecordingSpan span;
    size_t sent = 0;    // cues of ScreenLinesGone() done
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
    const std::vector<ScreenLinesCue>& gone = ScreenLinesGone();
    for (; Captions.sent < gone.size(); ++Captions.sent)
        if (!Send(gone[Captions.sent], error)) return false;
    if (!last) return true;
    const std::vector<ScreenLinesCue> all = ScreenLinesCues(now);
    return all.size() <= gone.size() || Send(all.back(), error);
}
