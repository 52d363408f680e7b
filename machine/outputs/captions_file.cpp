/*
 * Builds the whole captions text in memory from the cues on screen and writes it once, when the
 * run finishes. OpenCaptions claims the file at the start, FinishCaptions formats, writes and
 * stages it, and PlaceCaptions gives it its name. One file and one span are shared by these verbs,
 * so the slot is always 0 and ignored. SetCaptionsSpan must come before the finish to have effect.
 */
#include "machine/outputs/captions_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "machine/outputs/output_file.h"
#include "machine/pc/pc_core.h"

namespace {
OutputFile Captions;
struct CaptionsSpan {
    uint64_t from = 0;
    uint64_t to = UINT64_MAX;
};
CaptionsSpan Span;

// "00:03:19.800" (WebVTT) or "00:03:19,800" (SubRip).
std::string Stamp(uint64_t cycles, CaptionsForm form) {
    // Adding half of PitHz before the division rounds to the nearest millisecond instead of down.
    const uint64_t ms = (cycles * 1000 + PitHz / 2) / PitHz;
    char text[32];
    // 199800 ms splits into 0 hours, 3 minutes, 19 seconds and 800 ms.
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%03llu", static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                  form == CaptionsForm::SubRip ? ',' : '.', static_cast<unsigned long long>(ms % 1000));
    return text;
}
}  // namespace

CaptionsForm CaptionsFormOf(const std::string& path) {
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".srt" ? CaptionsForm::SubRip : CaptionsForm::WebVtt;
}

std::string CaptionsText(const std::vector<ScreenLinesCue>& cues, CaptionsForm form, uint64_t from, uint64_t to) {
    std::string text = form == CaptionsForm::WebVtt ? "WEBVTT\n" : "";
    unsigned number = 0;
    for (const ScreenLinesCue& cue : cues) {
        // With a span of 100 to 200, a cue from 50 to 150 is cut to 100 to 150 and stamped as 0 to
        // 50.
        const uint64_t start = std::max(cue.start, from), end = std::min(cue.end, to);
        if (start >= end) continue;
        // Cue text may not hold "-->" nor an empty line; the credit lines have neither.
        text += (form == CaptionsForm::WebVtt ? "\n" : number == 0 ? "" : "\n");
        // Counts only the cues kept, so SubRip numbers run from 1 without gaps.
        if (form == CaptionsForm::SubRip) text += std::to_string(number + 1) + "\n";
        text += Stamp(start - from, form) + " --> " + Stamp(end - from, form) + "\n" + cue.text + "\n";
        ++number;
    }
    return text;
}

void SetCaptionsSpan(uint64_t from, uint64_t to) {
    Span.from = from;
    Span.to = to;
}

int OpenCaptions(const OutputRequest& request, std::string& error) {
    if (OpenOutput(Captions, request.path)) return 0;
    error = Captions.error;
    return -1;
}

bool FinishCaptions(int, const OutputEnd& end, std::string& error) {
    // The form follows the name the user gave, not the target of a link.
    const std::string text = CaptionsText(ScreenLinesCues(end.machineTime), CaptionsFormOf(Captions.path), Span.from, Span.to);
    if (WriteOutput(Captions, text.data(), text.size()) && StageOutput(Captions)) return true;
    error = Captions.error;
    return false;
}

bool PlaceCaptions(int, std::string& said) {
    if (PlaceOutput(Captions)) return true;
    said = Captions.error;
    return false;
}

void AbandonCaptions(int) { AbandonOutput(Captions); }
// Nothing is written before the finish, which reports its own errors.
std::string CaptionsFailure(int) { return {}; }

const OutputVerbs CaptionsOutput = {OpenCaptions, FinishCaptions, PlaceCaptions, AbandonCaptions, CaptionsFailure};
