// The Windows build's encoder until FFmpeg's libraries are built for it with
// the others (tools/build_windows_deps.sh): a recording is refused at its
// start with one line, and nothing else of the recorder changes.
#include "machine/outputs/message_name.h"
#include "machine/recording/recording_check.h"
#include "machine/recording/recording_encoder.h"

bool OpenEncoder(const EncoderSetup& setup, std::string& error) {
    error = MessageStart() + "cannot record " + setup.shownPath + ": this Windows build has no video encoder yet (record with the Linux build)";
    return false;
}
bool NextEncoderPicture(EncoderPicture&, std::string&) { return false; }
bool EncodePicture(std::string&) { return false; }
bool EncodeSamples(const int16_t*, size_t, std::string&) { return false; }
bool EncodeCaption(uint64_t, uint64_t, const std::string&, std::string&) { return false; }
bool FinishEncoder(bool (*)(), std::string&) { return false; }
void CloseEncoder() {}
bool RecordingHolds(int, uint64_t, const RecordingForm&, const VideoExpected&, std::string& wrong) {
    wrong = "no reader";
    return false;
}
