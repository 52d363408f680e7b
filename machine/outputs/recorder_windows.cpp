// The recorder in the Windows build: --record is refused in one line when the
// run starts, nothing else of a run changes. (The recorder streams each pipe
// as ffmpeg takes it, waiting on pipes and a wake-up descriptor with poll;
// those waits have no Windows form here yet.)
#include "machine/outputs/message_name.h"
#include "machine/outputs/recorder.h"

bool FfmpegInstalled() { return false; }
bool StartRecording(const RecordingSetup&, std::string& error) {
    error = MessageStart() + "--record is not available in the Windows build; record with the Linux build";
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
