// Whether a video file is whole: read back as a player would find its
// container, box by box or element by element to the file's last byte, so an
// encoder that ended early, or said it was done without writing, cannot pass
// a cut or empty file off as a video.
#pragma once

#include <cstdint>
#include <string>

enum class VideoForm : uint8_t { Mp4, Matroska, WebM, Gif };

const char* VideoFormName(VideoForm form);  // "MP4", "Matroska", "WebM", "GIF"
// The open file `fd` (read from its start, its offset untouched); false with what is wrong in `wrong`.
bool VideoFileIsWhole(int fd, VideoForm form, std::string& wrong);
