#include "machine/recording/recording_forms.h"

#include <cctype>
#include <cstring>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"

namespace {
constexpr uint32_t MostAv1Fps = 240;

// Size against quality, chosen by tools/record_quality.sh and tools/record_speed.sh:
// x264's veryfast preset with its quickest subpixel search (subme 1, half the
// time of subme 2). SSIM counts the chroma planes at a third, and the credits'
// hard-edged colours lose most there: chroma at 6 steps finer than luma and
// trellis quantisation buy more SSIM per byte than a lower CRF does. A single
// lookahead thread (x264's own choice for 12 threads) paces the others: four keep up.
// `chat` is share's quality with the video held to 5 Mbit/s over any 2 s, so
// that any 10 s of it (its sound too) stays under a chat service's 8 MB, at
// the 60 frames a second that video and chat sites play.
// WebM is AV1 through SVT-AV1 in its screen-content mode (the credits are
// flat colours and hard edges) at preset 10, tuned for sharpness (tune 0)
// without the temporal filter, which blurs the glyphs' edges: at CRF 25 it has
// the MP4's SSIM (0.990) at 0.8-0.97 times its size (docs/measuring.md).
constexpr const char* X264Params = "subme=1:chroma-qp-offset=-6:trellis=1:lookahead-threads=4";
const RecordingLevel Levels[] = {
    {"share", "18", nullptr, nullptr, "25", 50, 0},
    {"small", "22", nullptr, nullptr, "30", 14, 0},
    {"high", "15.5", nullptr, nullptr, "20", 50, 0},
    {"chat", "18", "5000k", "10000k", "25", 14, 60},
};

const RecordingForm Forms[] = {
    {".mp4", "mp4", "MP4", VideoForm::Mp4, false, "its index is moved to the front once the video is whole, going back over the file",
     "libx264", "aac", "mov_text"},
    {".mkv", "matroska", "Matroska", VideoForm::Matroska, true, nullptr, "libx264", "aac", "webvtt"},
    {".webm", "webm", "WebM", VideoForm::WebM, true, nullptr, "libsvtav1", "libopus", "webvtt"},
    {".gif", "gif", "GIF", VideoForm::Gif, false, "a GIF is a clip kept as a file, read back whole before it takes its name", "gif",
     nullptr, nullptr},
};

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    // show.MP4 too
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != std::tolower(static_cast<unsigned char>(tail[i]))) return false;
    return true;
}
}  // namespace

const RecordingForm* RecordingFormOf(const std::string& path) {
    for (const RecordingForm& row : Forms)
        if (EndsWith(path, row.ending)) return &row;
    return nullptr;
}

const RecordingLevel& RecordingLevelAt(uint8_t row) { return Levels[row < sizeof Levels / sizeof Levels[0] ? row : 0]; }

const char* RecordingContainer(const std::string& path) {
    const RecordingForm* form = RecordingFormOf(path);
    return form != nullptr ? form->muxer : nullptr;
}

int RecordingQualityLevel(std::string_view name) {
    for (size_t i = 0; i < sizeof Levels / sizeof Levels[0]; ++i)
        if (name == Levels[i].name) return static_cast<int>(i);
    return -1;
}

bool RecordingPossible(const std::string& path, uint32_t fps, std::string& why) {
    const RecordingForm* form = RecordingFormOf(path);
    if (form == nullptr) return true;  // the option's own check says it
    if (fps > MostRecordingFps) {
        why = MessageStart() + "--record takes --fps 1 to " + std::to_string(MostRecordingFps) + " (or 0, the mode's 70), not " +
              std::to_string(fps);
        return false;
    }
    // SVT-AV1 encodes at most 240 frames a second.
    if (form->form == VideoForm::WebM && fps > MostAv1Fps) {
        why = MessageStart() + "--record takes a .webm (AV1) at --fps up to " + std::to_string(MostAv1Fps) + ", not " + std::to_string(fps) +
              "; .mkv and .mp4 go to " + std::to_string(MostRecordingFps);
        return false;
    }
    if (!form->streams && WrittenStraight(path)) {
        why = MessageStart() + "--record cannot send its " + form->name + " straight into " + Shown(path) +
              " (a pipe, a device or a descriptor): " + form->noPipe + "; .mkv and .webm go to a pipe as they are made";
        return false;
    }
    return true;
}

CodecSettings VideoCodecSettings(const RecordingForm& form, const RecordingLevel& level) {
    CodecSettings settings;
    if (form.form == VideoForm::Gif) return settings;
    if (form.form == VideoForm::WebM) {
        // Four processors: SVT-AV1 otherwise sizes its threads and their buffers by every core of the machine.
        settings = {{"preset", "10"}, {"crf", level.av1Crf}, {"svtav1-params", "scm=1:tune=0:enable-tf=0:keyint=700:lp=4"}};
    } else {
        // A dozen encoder threads bound the frames in flight, and so the memory.
        settings = {{"preset", "veryfast"}, {"tune", "ssim"},  {"crf", level.x264Crf},
                    {"x264-params", X264Params}, {"g", "700"}, {"threads", "12"}};
    }
    if (level.maxRate != nullptr) settings.insert(settings.end(), {{"maxrate", level.maxRate}, {"bufsize", level.bufSize}});
    return settings;
}

uint32_t GifStep(const RecordingLevel& level, uint32_t fps) { return (fps + level.gifFps - 1) / level.gifFps; }
