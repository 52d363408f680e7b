// Whether a video file is whole: read back as a player would find its
// container, box by box or element by element to the file's last byte, so an
// encoder that ended early, or said it was done without writing, cannot pass
// a cut or empty file off as a video, nor a short or unrelated one as the recording.
#pragma once

#include <cstdint>
#include <string>

enum class VideoForm : uint8_t { Mp4, Matroska, WebM, Gif };

// What the recorder sent: the video's frames, each lasting frameNum / frameDen seconds.
struct VideoExpected {
    uint64_t frames = 0;
    uint32_t frameNum = 1, frameDen = 70;
};

const char* VideoFormName(VideoForm form);  // "MP4", "Matroska", "WebM", "GIF"
// The open file `fd` (read from its start, its offset untouched); false with what is wrong in `wrong`.
bool VideoFileIsWhole(int fd, VideoForm form, std::string& wrong);
// Whole, and its video holds the frames sent and lasts as long, each within
// one frame (and the container's own step of time): an encoder that wrote
// some other video, or stopped short, does not pass.
bool VideoFileHolds(int fd, VideoForm form, const VideoExpected& expected, std::string& wrong);
