// A page records nothing: its --record and --captions are refused before the
// run starts (start_web.cpp). The page's live region takes the credit lines instead.
#include "machine/outputs/captions_file.h"
#include "machine/outputs/message_name.h"
#include "machine/recording/recording.h"

namespace {
// A slot below zero is how an open refuses: OpenRunOutputs then stops with this message and never
// puts the output in Live.
int OpenRecording(const OutputRequest&, std::string& error) {
    error = MessageStart() + "no recording in a browser";
    return -1;
}
// These verbs take a slot that only a successful open gives, and this open gives none; they fill
// the table.
bool FinishRecording(int, const OutputEnd&, std::string&) { return true; }
bool PlaceRecording(int, std::string&) { return true; }
void AbandonRecording(int) {}
std::string RecordingFailure(int) { return {}; }
}  // namespace

const OutputVerbs RecordingOutput = {OpenRecording, FinishRecording, PlaceRecording, AbandonRecording, RecordingFailure};
void SetRecordingRequest(const RecordingRequest&) {}
// False keeps StreamSound off its recording branch, so sound goes on to the device or is skipped.
bool Recording() { return false; }
uint64_t RecordedFrames() { return 0; }
// The furthest time there is, so no frame ever falls due; 0 would read as one due already.
uint64_t RecordingDueAt() { return UINT64_MAX; }
void RecordDueFrames(uint64_t) {}
bool RecordingSpanOver(uint64_t) { return false; }
void RecordingFramePresented(uint64_t) {}
void RecordSamples(const int16_t*, size_t, uint64_t) {}
void RecordFinalFrames(bool, uint64_t) {}
std::string ClipNeverBegan(bool, uint64_t) { return {}; }

// OpenRunOutputs sets a span whether or not captions were asked for, so this has to accept the
// call quietly.
void SetCaptionsSpan(uint64_t, uint64_t) {}
std::string CaptionsText(const std::vector<ScreenLinesCue>&, CaptionsForm, uint64_t, uint64_t) { return {}; }
int OpenCaptions(const OutputRequest& request, std::string& error) {
    error = MessageStart() + "no captions file in a browser (" + request.path + "); the page's live region has the lines";
    return -1;
}
bool FinishCaptions(int, const OutputEnd&, std::string&) { return false; }
bool PlaceCaptions(int, std::string&) { return false; }
void AbandonCaptions(int) {}
std::string CaptionsFailure(int) { return {}; }
const OutputVerbs CaptionsOutput = {OpenCaptions, FinishCaptions, PlaceCaptions, AbandonCaptions, CaptionsFailure};
