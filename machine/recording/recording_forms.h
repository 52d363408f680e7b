// The video forms a recording takes and the levels of size against quality:
// one row a form (its file ending, the muxer that writes it, whether it can go
// to a pipe as it comes, its codecs) and one row a level, with the settings
// each codec is opened with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class VideoForm : uint8_t { Mp4, Matroska, WebM, Gif };

// The values of one --record-quality level, as the forms' codecs take them.
struct RecordingLevel {
    const char* name;
    const char* x264Crf;
    const char* maxRate;   // a cap of the video's bit rate over the buffer's span (a chat's file limit), or nullptr
    const char* bufSize;
    const char* av1Crf;
    uint32_t gifFps;       // at most: a GIF's size is its frames
    uint32_t fps;          // the video's rate unless --record-fps or --fps says; 0: the show's 70
};

struct RecordingForm {
    const char* ending;         // ".mp4", matched in any case
    const char* muxer;          // libavformat's name of it
    const char* name;           // "MP4", as messages name it
    VideoForm form;
    bool streams;               // written front to back, so it can go to a pipe as it comes
    const char* noPipe;         // why it does not go to a pipe, for one that does not
    const char* videoCodec;     // libavcodec's encoder names
    const char* soundCodec;     // nullptr: no sound
    const char* captionCodec;   // nullptr: no captions track
};

// A codec's settings by the names its options have ("crf" = "18").
using CodecSettings = std::vector<std::pair<std::string, std::string>>;

// The most frames a second a recording takes.
constexpr uint32_t MostRecordingFps = 10000;

// The form of a file name, nullptr for a name the recorder cannot take.
const RecordingForm* RecordingFormOf(const std::string& path);
// The muxer's name for a file name, or nullptr for a name it cannot take.
const char* RecordingContainer(const std::string& path);
// The level of a row, the default (row 0) for one past the table.
const RecordingLevel& RecordingLevelAt(uint8_t row);
// --record-quality: the row of a level's name, -1 for none.
int RecordingQualityLevel(std::string_view name);
// Whether `path` can take a recording at `fps` (0: the mode's 70), checked
// before the run starts: false with the line that says why. A pipe takes only
// a form written front to back.
bool RecordingPossible(const std::string& path, uint32_t fps, std::string& why);
// The video codec's settings of a form at a level.
CodecSettings VideoCodecSettings(const RecordingForm& form, const RecordingLevel& level);
// A GIF's frames: every step-th of the video's rate (at most the level's gifFps).
uint32_t GifStep(const RecordingLevel& level, uint32_t fps);
