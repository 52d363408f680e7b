#include "machine/outputs/recorder_forms.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/recorder.h"

namespace {
// A GIF is a short clip for a chat or a page: the 4:3 picture at 320x240.
// Its delays are in hundredths of a second, and browsers hold a frame of one
// hundredth for ten: at most 50 frames a second (every second frame of the
// show's 70, each held two or three hundredths, adding up to the show's time).
constexpr uint32_t GifWidth = 320, GifHeight = 240;
constexpr uint32_t MostAv1Fps = 240;

// Size against quality, chosen by tools/record_quality.sh and tools/record_speed.sh:
// x264's veryfast preset with its quickest subpixel search (subme 1, half the
// time of subme 2). SSIM counts the chroma planes at a third, and the credits'
// hard-edged colours lose most there: chroma at 6 steps finer than luma and
// trellis quantisation buy more SSIM per byte than a lower CRF does. A single
// lookahead thread (x264's own choice for 12 threads) paces the others: four keep up.
// `chat` is share's quality with the video held to 5 Mbit/s over any 2 s, so
// that any 10 s of it (its sound too) stays under a chat service's 8 MB.
// WebM is AV1 through SVT-AV1 (VP9 at the same SSIM was larger and far
// slower, docs/measuring.md has the tries): preset 11, tuned for sharpness
// (tune 0) without the temporal filter, which blurs the glyphs' edges. It
// needs CRF 20 for share's SSIM, and is still larger than x264 there.
constexpr const char* X264Params = "subme=1:chroma-qp-offset=-6:trellis=1:lookahead-threads=4";
const RecordingLevel Levels[] = {
    {"share", "veryfast", "ssim", "18", X264Params, nullptr, nullptr, "20", 50},
    {"small", "veryfast", "ssim", "22", X264Params, nullptr, nullptr, "24", 14},
    {"high", "veryfast", "ssim", "15.5", X264Params, nullptr, nullptr, "16", 50},
    {"chat", "veryfast", "ssim", "18", X264Params, "5000k", "10000k", "20", 14},
};

void Colours(std::vector<std::string>& args) {
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                             "-color_trc", "smpte170m"});
}

void X264(const RecordingLevel& level, std::vector<std::string>& args) {
    // A dozen encoder threads bound the frames in flight, and so the memory (about 240 MB).
    args.insert(args.end(), {"-c:v", "libx264", "-preset", level.x264Preset, "-tune", level.x264Tune, "-crf", level.x264Crf,
                             "-x264-params", level.x264Params, "-g", "700", "-threads", "12"});
    if (level.maxRate != nullptr) args.insert(args.end(), {"-maxrate", level.maxRate, "-bufsize", level.bufSize});
    Colours(args);
    args.insert(args.end(), {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "128k", "-ar", "48000"});
}

void Mp4(const RecordingLevel& level, std::vector<std::string>& args) {
    X264(level, args);
    // The index at the front: a player on a page starts before the end has come.
    args.insert(args.end(), {"-movflags", "+faststart"});
}

void Av1(const RecordingLevel& level, std::vector<std::string>& args) {
    args.insert(args.end(), {"-c:v", "libsvtav1", "-preset", "11", "-crf", level.av1Crf, "-svtav1-params", "tune=0:enable-tf=0:keyint=700"});
    if (level.maxRate != nullptr) args.insert(args.end(), {"-maxrate", level.maxRate, "-bufsize", level.bufSize});
    Colours(args);
    args.insert(args.end(), {"-c:a", "libopus", "-b:a", "128k", "-ar", "48000"});
}

void Gif(const RecordingLevel&, std::vector<std::string>& args) {
    // Each frame's own colours as its palette (a graphics frame has at most
    // the mode's 256); ffmpeg makes the delays add up from the frame rate.
    args.insert(args.end(), {"-vf",
                             "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                             "[b][p]paletteuse=new=1:dither=none",
                             "-loop", "0"});
}

const RecordingForm Forms[] = {
    {".mp4", "mp4", VideoForm::Mp4, false, "its index is moved to the front once the video is whole, going back over the file", true,
     false, Mp4},
    {".mkv", "matroska", VideoForm::Matroska, true, nullptr, true, false, X264},
    {".webm", "webm", VideoForm::WebM, true, nullptr, true, false, Av1},
    {".gif", "gif", VideoForm::Gif, false, "a GIF is a clip kept as a file, read back whole before it takes its name", false, true, Gif},
};

// A name the run writes as it comes rather than as a file of its own: a pipe,
// a device, or one of the program's descriptors (/dev/stdout).
bool WrittenStraight(const std::string& path) {
    if (path == "/dev/stdout" || path == "/dev/stderr" || path.rfind("/dev/fd/", 0) == 0 || path.rfind("/proc/self/fd/", 0) == 0) return true;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;  // show.MP4 too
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
    return form != nullptr ? form->container : nullptr;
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
        why = MessageStart() + "--record cannot send its " + std::string(VideoFormName(form->form)) + " straight into " + Shown(path) +
              " (a pipe, a device or a descriptor): " + form->noPipe + "; .mkv and .webm go to a pipe as they are made";
        return false;
    }
    return true;
}

EncoderPlan PlanEncoder(const RecordingSetup& setup, const RecordingForm& form, const std::string& output) {
    const RecordingLevel& level = RecordingLevelAt(setup.quality);
    EncoderPlan plan;
    plan.form = &form;
    plan.width = form.rgb && !setup.sized ? GifWidth : setup.width;
    plan.height = form.rgb && !setup.sized ? GifHeight : setup.height;
    plan.frameBytes = form.rgb ? static_cast<size_t>(plan.width) * plan.height * 3 : static_cast<size_t>(plan.width) * plan.height * 3 / 2;
    plan.step = form.rgb ? (setup.fps + level.gifFps - 1) / level.gifFps : 1;
    // The name goes to ffmpeg as a plain file, whatever it looks like. The
    // frames come finished, in the encoder's own 4:2:0 planes (a GIF's as
    // dots): ffmpeg converts nothing. It encodes the sound on its main thread,
    // where AAC's fast coder keeps up with the video.
    std::vector<std::string>& args = plan.args;
    args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-thread_queue_size", "16", "-probesize", "32",
            "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", form.rgb ? "rgb24" : "yuv420p"};
    if (!form.rgb) args.insert(args.end(), {"-color_range", "tv", "-colorspace", "smpte170m"});
    args.insert(args.end(), {"-video_size", std::to_string(plan.width) + "x" + std::to_string(plan.height), "-framerate",
                             std::to_string(setup.fps) + "/" + std::to_string(plan.step), "-i", "pipe:0"});
    if (form.sound)
        args.insert(args.end(), {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
                                 std::to_string(setup.sampleRate), "-ac", "1", "-i", "pipe:3"});
    form.codecArguments(level, args);
    // No time or version of the muxer in the file: the same run gives the same bytes.
    args.insert(args.end(), {"-fflags", "+bitexact", "-f", form.container, output});
    // SVT-AV1 prints its settings on ffmpeg's standard error, which the recorder reads as ffmpeg's complaints.
    if (form.form == VideoForm::WebM) plan.environment.push_back("SVT_LOG=1");
    return plan;
}
