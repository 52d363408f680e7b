// Recording the show to a video through Debian's ffmpeg command: frames and
// their audio, handed over one video frame at a time. The forms and ffmpeg's
// arguments are recorder_forms', ffmpeg's process and pipes recorder_encoder's,
// the read-back recorder_container's. Writes to ffmpeg never
// wait without bound: an encoder that stops taking the stream, or says it
// failed, ends the recording with one line naming the file and the reason
// (ffmpeg's own messages come back to this program, not to the terminal).
// ffmpeg writes the video as a file without a name in its folder, which takes
// its name only once it has been read back as a whole file of its form; ffmpeg
// and anything it started end with the recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/monitor/display.h"

struct RecordingSetup {
    std::string path;          // .mp4, .mkv, .webm or .gif
    uint32_t fps = 70;
    uint32_t scale = 3;        // of the picture: 960x720 (a GIF's is 320x240)
    uint32_t width = 960;
    uint32_t height = 720;
    bool sized = false;        // width and height asked for (a GIF's too)
    bool clip = false;         // a span of the show, not the whole
    uint32_t sampleRate = 48000;
    uint8_t quality = 0;       // RecordingQualities' row; 0 is the default
};

// The container for a file name: "mp4", "matroska", "webm", "gif", or nullptr for a name it cannot take.
const char* RecordingContainer(const std::string& path);
// The most frames a second a recording takes: above it a packet of ffmpeg's
// sound spans more frames than the recorder holds.
constexpr uint32_t MostRecordingFps = 10000;
// Whether `path` can take a recording at `fps` (0: the mode's 70), checked
// before the run starts: false with the line that says why. A pipe takes only
// a form written front to back.
bool RecordingPossible(const std::string& path, uint32_t fps, std::string& why);
// --record-quality: the row of a level's name, -1 for none.
int RecordingQualityLevel(std::string_view name);
bool FfmpegInstalled();
// Starts ffmpeg; false with a message for stderr.
bool StartRecording(const RecordingSetup& setup, std::string& error);
bool Recording();
uint64_t RecordedFrames();
// One video frame, the display at machine time `time` (redrawn only when
// `changed`; otherwise the frame before it again), and the mono 16-bit samples
// that go with it. The frame is turned into the encoder's planes and written
// on the recorder's own thread, a few frames behind; a failure there is
// answered by the next call. The program's thread calls all of these.
bool RecordFrame(const DisplayCopy& display, uint64_t time, bool changed, const int16_t* samples, size_t sampleCount,
                 std::string& error);
// Waits for ffmpeg to finish the file while it makes progress (a first signal
// in the wait too), at most a few seconds without, and not past `cutShort`
// saying yes (a second signal; nullptr where the second ends the run itself).
// The file must then hold the frames sent. On success `done` is the line that
// names the video, its frames and length.
bool FinishRecording(bool (*cutShort)(), std::string& done, std::string& error);
// The credit lines (WebVTT) for the video's subtitle track, before FinishRecording; a GIF has none.
void SetRecordingCaptions(const std::string& webVtt);
// The finished video takes its name (once every output of the run is whole).
bool PlaceRecording(std::string& error);
void AbandonRecording();                    // stops ffmpeg; what it wrote goes, nothing is replaced
// For a signal that ends the run at once: ffmpeg's group ends with it, unwaited.
// Safe in a signal handler.
void EndEncoderAtOnce();
