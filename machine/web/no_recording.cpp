// A page records nothing: its --record and --captions are refused before the
// run starts (start_web.cpp), and the browser has no ffmpeg to start. The
// page's live region takes the credit lines instead.
#include "machine/outputs/captions_file.h"
#include "machine/outputs/message_name.h"
#include "machine/outputs/recorder.h"

const char* RecordingContainer(const std::string&) { return "mp4"; }
// The level is never used: a page makes no recording.
int RecordingQualityLevel(std::string_view) { return 0; }
bool RecordingPossible(const std::string&, uint32_t, std::string&) { return true; }
bool StartRecording(const RecordingSetup&, std::string& error) {
    error = MessageStart() + "no recording in a browser";
    return false;
}
bool Recording() { return false; }
void SetRecordingCaptions(const std::string&) {}
uint64_t RecordedFrames() { return 0; }
bool RecordFrame(const DisplayCopy&, uint64_t, bool, const int16_t*, size_t, std::string&) { return true; }
bool FinishRecording(bool (*)(), std::string&, std::string&) { return true; }
bool PlaceRecording(std::string&) { return true; }
void AbandonRecording() {}
void EndEncoderAtOnce() {}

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
