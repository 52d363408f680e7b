// Recording the show to a video through Debian's ffmpeg command: every frame of
// the display at the machine's frame rate, 4:3, with the show's exact audio.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/host_options.h"

// A recording without scripted input covers the whole show: the credit list's
// whole pass is 13,425 frames (15 groups of 236 + 236 + 423), then a key.
constexpr uint64_t OnePassFrames = 13425;

bool RecordingWanted(const HostOptions& options);
// Starts ffmpeg; false with a message for stderr (no ffmpeg, a name it cannot take).
bool StartRecording(const HostOptions& options, std::string& message);
bool Recording();
uint64_t NextRecordedFrameTime();    // the machine time of the next video frame
bool RecordFrame();                  // the display and the audio up to that time; false on a write error
bool FinishRecording(std::string& message);  // waits for ffmpeg; false when it failed
