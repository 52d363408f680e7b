// A page records nothing: its --record is refused before the run starts
// (start_web.cpp), and the browser has no ffmpeg to start.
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
