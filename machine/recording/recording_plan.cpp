#include "machine/recording/recording_plan.h"

#include <algorithm>

#include "machine/outputs/message_name.h"
#include "machine/pc/pc_core.h"
#include "machine/recording/recording_span.h"

namespace {
// The credit list's whole pass is 13,425 frames (15 groups of 236 + 236 + 423), then a key.
constexpr uint64_t OnePassFrames = 13425;
constexpr uint64_t ClosingSeconds = 5;
constexpr uint64_t FinalScreenSeconds = 3;
}  // namespace

std::string PastTheEnd(uint64_t from, uint64_t end) {
    // The start as it was given, to the millisecond without the trailing zeros: "20", "2.5".
    const uint64_t ms = (from * 1000 + PitHz / 2) / PitHz;
    std::string given = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
    while (given.back() == '0') given.pop_back();
    if (given.back() == '.') given.pop_back();
    return MessageStart() + "--record-from " + given + " is past the show's end (" + SpanSeconds(end) + " s); nothing recorded";
}

WholeShowPlan PlanWholeShow(const RecordingRequest& request, bool scripted) {
    WholeShowPlan plan;
    if (request.path.empty() || scripted) return plan;
    plan.whole = true;
    const uint64_t fps = request.runFps == 0 ? ModeRefreshHz : request.runFps;
    plan.keyAtFrame = OnePassFrames;
    plan.shiftAtCycles = static_cast<int64_t>(OnePassFrames * PitHz / fps + ClosingSeconds * PitHz);
    // Its video: the pass, the closing and the final screen's hold.
    const uint64_t showEnd = static_cast<uint64_t>(plan.shiftAtCycles) + FinalScreenSeconds * PitHz;
    const RecordingSpan span = SpanOf(request.fromCycles, request.toCycles,
                                      RecordingRate(request.recordFps, request.runFps, RecordingLevelAt(request.quality)));
    if (span.from >= showEnd) {
        plan.refusal = PastTheEnd(span.from, showEnd);
        return plan;
    }
    plan.frames = FramesBefore(span, std::min(span.to, showEnd));
    return plan;
}
