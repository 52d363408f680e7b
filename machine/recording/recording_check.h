// The finished recording read back through FFmpeg's own demuxer, as a player
// would find it: a file cut short, or one that holds other frames than those
// sent, does not take the recording's name.
#pragma once

#include <cstdint>
#include <string>

#include "machine/recording/recording_forms.h"

// What the recorder sent: the video's frames, each lasting frameNum / frameDen seconds.
struct VideoExpected {
    uint64_t frames = 0;
    uint32_t frameNum = 1, frameDen = 70;
};

// The open file `fd` of `bytes` holds exactly the frames sent and lasts as
// long (within the container's own step of time); false with what is wrong.
bool RecordingHolds(int fd, uint64_t bytes, const RecordingForm& form, const VideoExpected& expected, std::string& wrong);
