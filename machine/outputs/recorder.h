// Recording the show to a video through Debian's ffmpeg command: frames and
// their audio, handed over one video frame at a time. Writes to ffmpeg never
// wait without bound: an encoder that stops taking the stream ends the
// recording with an error. The video is written under a temporary name beside
// its own and renamed when ffmpeg has finished it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/monitor/display.h"

struct RecordingSetup {
    std::string path;          // .mp4 or .mkv
    uint32_t fps = 70;
    uint32_t scale = 3;        // of the picture: 960x720
    uint32_t width = 960;
    uint32_t height = 720;
    uint32_t sampleRate = 48000;
};

// The container for a file name: "mp4", "matroska", or nullptr for a name it cannot take.
const char* RecordingContainer(const std::string& path);
bool FfmpegInstalled();
// Starts ffmpeg; false with a message for stderr.
bool StartRecording(const RecordingSetup& setup, std::string& error);
bool Recording();
uint64_t RecordedFrames();
// One video frame, the display at machine time `time` (redrawn only when
// `changed`; otherwise the frame before it again), and the mono 16-bit samples
// that go with it. The frame is turned into the encoder's 4:2:0 planes and
// written on the recorder's own thread, a few frames behind; a failure there
// is answered by the next call. The program's thread calls all of these.
bool RecordFrame(const DisplayCopy& display, uint64_t time, bool changed, const int16_t* samples, size_t sampleCount,
                 std::string& error);
bool FinishRecording(std::string& error);   // waits (with a bound) for ffmpeg to finish the file
void AbortRecording();                      // stops ffmpeg and removes what it wrote
