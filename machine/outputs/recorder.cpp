#include "machine/outputs/recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/recorder_container.h"

extern char** environ;

namespace {
// ffmpeg that takes nothing for this long has stopped (a stopped process, a disk it waits on).
constexpr int StallMs = 5000;
// ffmpeg that has said an error and takes nothing for this long has failed.
constexpr int FailedMs = 300;
// Finishing the file after the last frame: ffmpeg that shows no sign of work
// this long has stopped; however busy, it has this long in all.
constexpr int IdleMs = 3000;
constexpr int FinishMs = 60000;
// What is kept of ffmpeg's messages: the first lines say what went wrong.
constexpr size_t MessageBytes = 4096;

// Frames handed to the recorder's thread and not written yet: enough to ride
// over the encoder's pauses, few enough to bound the memory.
constexpr size_t QueuedFrames = 4;

// A GIF is a short clip for a chat or a page: the 4:3 picture at 320x240.
// Its delays are in hundredths of a second, and browsers hold a frame of one
// hundredth for ten: at most 50 frames a second (every second frame of the
// show's 70, each held two or three hundredths, adding up to the show's time).
constexpr uint32_t GifWidth = 320, GifHeight = 240;

struct FormRow {
    const char* ending;
    const char* container;    // ffmpeg's name
    VideoForm form;
};
const FormRow Forms[] = {
    {".mp4", "mp4", VideoForm::Mp4},
    {".mkv", "matroska", VideoForm::Matroska},
    {".webm", "webm", VideoForm::WebM},
    {".gif", "gif", VideoForm::Gif},
};

// Size against quality, chosen by tools/record_quality.sh and tools/record_speed.sh:
// x264's veryfast preset with its quickest subpixel search (subme 1, half the
// time of subme 2). SSIM counts the chroma planes at a third, and the credits'
// hard-edged colours lose most there: chroma at 6 steps finer than luma and
// trellis quantisation buy more SSIM per byte than a lower CRF does. A single
// lookahead thread (x264's own choice for 12 threads) paces the others: four keep up.
struct QualityRow {
    const char* name;
    const char* x264Preset;
    const char* x264Tune;
    const char* x264Crf;
    const char* x264Params;
    const char* vp9Crf;
    uint32_t gifFps;       // at most: a GIF's size is its frames
};
const QualityRow Qualities[] = {
    {"share", "veryfast", "ssim", "18", "subme=1:chroma-qp-offset=-6:trellis=1:lookahead-threads=4", "26", 50},
    {"small", "veryfast", "ssim", "22", "subme=1:chroma-qp-offset=-6:trellis=1:lookahead-threads=4", "32", 14},
    {"high", "veryfast", "ssim", "15.5", "subme=1:chroma-qp-offset=-6:trellis=1:lookahead-threads=4", "20", 50},
};

struct FrameJob {
    DisplayCopy display;
    uint64_t time = 0;
    bool changed = true;
    std::vector<int16_t> samples;
};

struct RecorderState {
    bool active = false;
    pid_t ffmpeg = -1;          // also its process group's id
    int video = -1;
    int audio = -1;             // -1 for a GIF, which has no sound
    int messages = -1;          // ffmpeg's standard error
    OutputFile output;          // the unnamed file ffmpeg writes; read for its size and the check at the end
    VideoForm form = VideoForm::Mp4;
    uint32_t scale = 3;
    uint32_t width = 960, height = 720;
    bool clip = false;
    uint32_t fps = 70;
    size_t frameBytes = 0;
    uint64_t framesWritten = 0;     // handed over, on the program's thread
    uint32_t step = 1;              // every step-th frame goes into the file
    DisplayCopy skipped;            // a GIF's display that changed in a frame it leaves out
    bool skippedChanged = false;
    std::string path;
    std::string said;               // ffmpeg's messages, the first MessageBytes
    std::thread writer;
};
RecorderState Recorder;
// ffmpeg's group while it runs, for a signal handler; 0 when none.
std::atomic<pid_t> EncoderGroup{0};

// What the program's thread and the recorder's thread share, under `lock`.
struct FrameQueue {
    std::mutex lock;
    std::condition_variable changed;
    FrameJob jobs[QueuedFrames];
    size_t first = 0, count = 0;    // the jobs waiting, in order
    bool closing = false;           // no more frames: write what is queued, then end
    bool stop = false;              // end at once
    std::string error;              // the recorder's thread failed: the first line
};
FrameQueue Queue;

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;  // show.MP4 too
}

const FormRow* FormOf(const std::string& path) {
    for (const FormRow& row : Forms)
        if (EndsWith(path, row.ending)) return &row;
    return nullptr;
}

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Takes in what ffmpeg has said so far, without waiting; false once it has closed its end.
bool ReadMessages() {
    if (Recorder.messages < 0) return false;
    char buffer[1024];
    for (;;) {
        const ssize_t n = read(Recorder.messages, buffer, sizeof buffer);
        if (n > 0) {
            const size_t room = MessageBytes - std::min(MessageBytes, Recorder.said.size());
            Recorder.said.append(buffer, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Whether ffmpeg has ended, without reaping it: its process group lives on until then.
bool FfmpegEnded() {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(Recorder.ffmpeg), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// What went wrong in ffmpeg's words: a system error it names, else its first line.
std::string EncoderFailure(const std::string& otherwise) {
    ReadMessages();
    const std::string& said = Recorder.said;
    for (const int e : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, ENAMETOOLONG})
        if (said.find(std::strerror(e)) != std::string::npos) return MessageStart() + "cannot write " + Recorder.path + ": " + std::strerror(e);
    size_t start = said.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return otherwise;
    const std::string line = said.substr(start, said.find_first_of("\r\n", start) - start);
    return MessageStart() + "ffmpeg could not write " + Recorder.path + ": " + line;
}

// Writes everything, waiting for the pipe at most StallMs at a time, and no
// longer once ffmpeg has ended or said it failed. On the recorder's thread,
// the only reader of ffmpeg's messages while it runs.
bool WriteAll(int fd, const void* data, size_t size, std::string& error) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int64_t waitingSince = -1;
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            waitingSince = -1;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const int64_t now = NowMs();
            if (waitingSince < 0) waitingSince = now;
            ReadMessages();
            if (FfmpegEnded() || (!Recorder.said.empty() && now - waitingSince >= FailedMs)) {
                error = EncoderFailure(MessageStart() + "ffmpeg ended before the recording of " + Recorder.path + " did");
                return false;
            }
            if (now - waitingSince >= StallMs) {
                error = MessageStart() + "ffmpeg stopped taking the recording of " + Recorder.path + " (nothing taken for 5 s)";
                return false;
            }
            pollfd waitFor[2] = {{fd, POLLOUT, 0}, {Recorder.messages, POLLIN, 0}};
            if (poll(waitFor, 2, 100) < 0 && errno != EINTR) {
                error = MessageStart() + "cannot write to ffmpeg: " + std::strerror(errno);
                return false;
            }
            continue;
        }
        error = n < 0 && errno == EPIPE ? EncoderFailure(MessageStart() + "ffmpeg ended before the recording of " + Recorder.path + " did")
                                        : MessageStart() + "cannot write to ffmpeg: " + std::strerror(errno);
        return false;
    }
    return true;
}

void ClosePipes() {
    if (Recorder.video >= 0) close(Recorder.video);
    if (Recorder.audio >= 0) close(Recorder.audio);
    Recorder.video = Recorder.audio = -1;
}

// The GIF's picture: a graphics frame's own dots, every fifth row twice for
// the 4:3 shape, so each dot is exactly a colour of the mode's palette.
// At another size each dot is the source dot under it, so the colours stay the palette's.
void DrawGifFrame(const DisplayCopy& display, uint64_t time, uint32_t width, uint32_t height, uint8_t* rgb) {
    if (display.mode != DisplayMode::Graphics) {
        DrawDisplayRows(display, time, ScaledSize{width, height}, 0, height, PixelFormat::Rgb24, rgb, static_cast<size_t>(width) * 3);
        return;
    }
    uint8_t colours[256 * 3];
    PaletteToRgb(display.palette, colours);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = display.image + static_cast<size_t>(y * 200 / height) * 320;
        uint8_t* out = rgb + static_cast<size_t>(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x) std::memcpy(out + x * 3, colours + from[x * 320 / width] * 3, 3);
    }
}

// The recorder's thread: each frame into planes (again only when it changed), then its samples and planes to ffmpeg.
void WriteFrames() {
    std::vector<uint8_t> planes(Recorder.frameBytes);
    FrameJob job;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(Queue.lock);
            Queue.changed.wait(hold, [] { return Queue.stop || Queue.count > 0 || Queue.closing; });
            if (Queue.stop || Queue.count == 0) return;
            std::swap(job, Queue.jobs[Queue.first]);
        }
        if (job.changed && Recorder.form == VideoForm::Gif) DrawGifFrame(job.display, job.time, Recorder.width, Recorder.height, planes.data());
        if (job.changed && Recorder.form != VideoForm::Gif)
            DrawDisplayYuv420(job.display, job.time, ScaledSize{Recorder.width, Recorder.height}, planes.data());
        std::string error;
        const bool ok = (Recorder.audio < 0 || WriteAll(Recorder.audio, job.samples.data(), job.samples.size() * 2, error)) &&
                        WriteAll(Recorder.video, planes.data(), Recorder.frameBytes, error);
        std::lock_guard<std::mutex> hold(Queue.lock);
        Queue.first = (Queue.first + 1) % QueuedFrames;
        --Queue.count;
        if (!ok) {
            Queue.error = error;
            Queue.stop = true;
        }
        Queue.changed.notify_all();
        if (!ok) return;
    }
}

// Ends the recorder's thread: after the queued frames when `drain`, else at once.
void StopWriter(bool drain) {
    if (!Recorder.writer.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(Queue.lock);
        if (drain)
            Queue.closing = true;
        else
            Queue.stop = true;
        Queue.changed.notify_all();
    }
    Recorder.writer.join();
}

// Ends ffmpeg, when it has not ended, and everything it started (helpers it
// left behind too: the group's id stays its own until ffmpeg is reaped), then
// reaps it; its exit status.
int EndFfmpeg() {
    if (Recorder.ffmpeg <= 0) return 255;
    kill(-Recorder.ffmpeg, SIGKILL);
    // Once reaped, the id may be another process's.
    EncoderGroup.store(0);
    int status = 0;
    while (waitpid(Recorder.ffmpeg, &status, 0) < 0 && errno == EINTR) {
    }
    Recorder.ffmpeg = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends the recording; the file it wrote goes without a name.
void Discard() {
    ClosePipes();
    EndFfmpeg();
    if (Recorder.messages >= 0) close(Recorder.messages);
    Recorder.messages = -1;
    AbandonOutput(Recorder.output);
}

// ffmpeg's processor time in clock ticks, from /proc; 0 when it cannot be read.
uint64_t FfmpegTicks() {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(Recorder.ffmpeg));
    FILE* f = std::fopen(name, "re");
    if (f == nullptr) return 0;
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The fields after the command's name in parentheses: state is the 3rd, utime and stime the 14th and 15th.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return 0;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return 0;
    return user + system;
}

off_t FileSize() {
    struct stat info = {};
    return Recorder.output.fd >= 0 && fstat(Recorder.output.fd, &info) == 0 ? info.st_size : 0;
}

// "13,987"
std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// "3:19.8"
std::string Length(uint64_t frames, uint32_t fps) {
    const uint64_t tenths = (frames * 10 + fps / 2) / fps;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60), static_cast<unsigned long long>(tenths % 10));
    return text;
}
}  // namespace

const char* RecordingContainer(const std::string& path) {
    const FormRow* row = FormOf(path);
    return row != nullptr ? row->container : nullptr;
}

int RecordingQualityLevel(std::string_view name) {
    for (size_t i = 0; i < sizeof Qualities / sizeof Qualities[0]; ++i)
        if (name == Qualities[i].name) return static_cast<int>(i);
    return -1;
}

bool FfmpegInstalled() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (access(((dir.empty() ? "." : dir) + "/ffmpeg").c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool Recording() { return Recorder.active; }
uint64_t RecordedFrames() { return Recorder.framesWritten; }

bool StartRecording(const RecordingSetup& setup, std::string& error) {
    const FormRow* form = FormOf(setup.path);
    if (form == nullptr) {
        error = MessageStart() + "--record takes a .mp4, .mkv, .webm or .gif file name";
        return false;
    }
    if (!FfmpegInstalled()) {
        error = MessageStart() + "--record needs the ffmpeg command (Debian package ffmpeg), which is not installed";
        return false;
    }
    Recorder = RecorderState{};
    Recorder.path = setup.path;
    Recorder.form = form->form;
    Recorder.fps = setup.fps;
    const QualityRow& quality = Qualities[setup.quality < sizeof Qualities / sizeof Qualities[0] ? setup.quality : 0];
    // The file without a name in the video's folder, its mode from the umask as every output's.
    if (!OpenOutput(Recorder.output, setup.path)) {
        error = Recorder.output.error;
        return false;
    }
    int videoPipe[2], audioPipe[2], messagePipe[2];
    if (pipe2(videoPipe, O_CLOEXEC) != 0 || pipe2(audioPipe, O_CLOEXEC) != 0 || pipe2(messagePipe, O_CLOEXEC) != 0) {
        error = MessageStart() + "cannot start ffmpeg: " + std::strerror(errno);
        Discard();
        return false;
    }
    const bool gif = Recorder.form == VideoForm::Gif;
    const uint32_t width = gif && !setup.sized ? GifWidth : setup.width, height = gif && !setup.sized ? GifHeight : setup.height;
    Recorder.width = width;
    Recorder.height = height;
    Recorder.clip = setup.clip;
    Recorder.frameBytes = gif ? static_cast<size_t>(width) * height * 3 : static_cast<size_t>(width) * height * 3 / 2;
    Recorder.scale = setup.scale;
    const std::string videoSize = std::to_string(width) + "x" + std::to_string(height);
    // The name goes to ffmpeg as a plain file, whatever it looks like. The
    // frames come finished, in the encoder's own 4:2:0 planes (a GIF's as
    // dots): ffmpeg converts nothing. It encodes the sound on its main thread,
    // where AAC's fast coder keeps up with the video.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-thread_queue_size", "16", "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo",
                                     "-pix_fmt", gif ? "rgb24" : "yuv420p"};
    if (!gif) args.insert(args.end(), {"-color_range", "tv", "-colorspace", "smpte170m"});
    Recorder.step = gif ? (setup.fps + quality.gifFps - 1) / quality.gifFps : 1;
    args.insert(args.end(), {"-video_size", videoSize, "-framerate", std::to_string(setup.fps) + "/" + std::to_string(Recorder.step),
                             "-i", "pipe:0"});
    if (!gif)
        args.insert(args.end(), {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
                                 std::to_string(setup.sampleRate), "-ac", "1", "-i", "pipe:3"});
    const std::vector<std::string> colours = {"-pix_fmt", "yuv420p", "-color_range", "tv", "-colorspace", "smpte170m",
                                              "-color_primaries", "smpte170m", "-color_trc", "smpte170m"};
    switch (Recorder.form) {
        case VideoForm::Mp4:
        case VideoForm::Matroska:
            // A dozen encoder threads bound the frames in flight, and so the memory (about 240 MB).
            args.insert(args.end(), {"-c:v", "libx264", "-preset", quality.x264Preset, "-tune", quality.x264Tune, "-crf", quality.x264Crf,
                                     "-x264-params", quality.x264Params, "-g", "700",
                                     "-threads", "12"});
            args.insert(args.end(), colours.begin(), colours.end());
            args.insert(args.end(), {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "128k", "-ar", "48000"});
            // The index at the front: a player on a page starts before the end has come.
            if (Recorder.form == VideoForm::Mp4) args.insert(args.end(), {"-movflags", "+faststart"});
            break;
        case VideoForm::WebM:
            args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "6", "-row-mt", "1",
                                     "-crf", quality.vp9Crf, "-b:v", "0", "-g", "700", "-threads", "8"});
            args.insert(args.end(), colours.begin(), colours.end());
            args.insert(args.end(), {"-c:a", "libopus", "-b:a", "128k", "-ar", "48000"});
            break;
        case VideoForm::Gif:
            // Each frame's own colours as its palette (a graphics frame has at most
            // the mode's 256); ffmpeg makes the delays add up from the frame rate.
            args.insert(args.end(), {"-vf",
                                     "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                                     "[b][p]paletteuse=new=1:dither=none",
                                     "-loop", "0"});
            break;
    }
    args.insert(args.end(), {"-f", form->container, "file:" + OutputNameForOtherProcess(Recorder.output)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, videoPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audioPipe[0], 3);
    posix_spawn_file_actions_adddup2(&actions, messagePipe[1], 2);
    // A group of its own: Ctrl+C on the terminal reaches only this program, which
    // then finishes the recording, instead of ffmpeg stopping in the middle of it;
    // and the whole group ends with the recording.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    // This program ignores SIGPIPE; ffmpeg starts with the usual dispositions.
    sigset_t usual;
    sigemptyset(&usual);
    sigaddset(&usual, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    const int spawned = posix_spawnp(&Recorder.ffmpeg, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(videoPipe[0]);
    close(audioPipe[0]);
    close(messagePipe[1]);
    Recorder.video = videoPipe[1];
    Recorder.audio = audioPipe[1];
    Recorder.messages = messagePipe[0];
    if (spawned != 0) {
        Recorder.ffmpeg = -1;
        Discard();
        error = MessageStart() + "cannot start ffmpeg: " + std::strerror(spawned);
        return false;
    }
    EncoderGroup.store(Recorder.ffmpeg);
    if (gif) {
        // No sound in a GIF: ffmpeg's descriptor 3 sees its end at once.
        close(Recorder.audio);
        Recorder.audio = -1;
    }
    signal(SIGPIPE, SIG_IGN);  // a stopped ffmpeg shows as a write error instead
    fcntl(Recorder.video, F_SETFL, O_NONBLOCK);
    // A whole frame fits the pipe: one write and one wake-up of ffmpeg a frame.
    fcntl(Recorder.video, F_SETPIPE_SZ, static_cast<int>(Recorder.frameBytes + 4096));
    if (Recorder.audio >= 0) fcntl(Recorder.audio, F_SETFL, O_NONBLOCK);
    fcntl(Recorder.messages, F_SETFL, O_NONBLOCK);
    Recorder.active = true;
    {
        std::lock_guard<std::mutex> hold(Queue.lock);
        Queue.first = Queue.count = 0;
        Queue.closing = Queue.stop = false;
        Queue.error.clear();
    }
    Recorder.writer = std::thread(WriteFrames);
    return true;
}

bool RecordFrame(const DisplayCopy& display, uint64_t time, bool changed, const int16_t* samples, size_t sampleCount,
                 std::string& error) {
    if (!Recorder.active) return true;
    ++Recorder.framesWritten;
    const DisplayCopy* shown = &display;
    if (Recorder.step > 1) {
        if ((Recorder.framesWritten - 1) % Recorder.step != 0) {
            if (changed) Recorder.skipped = display;
            Recorder.skippedChanged |= changed;
            return true;
        }
        if (!changed && Recorder.skippedChanged) {
            shown = &Recorder.skipped;
            changed = true;
        }
        Recorder.skippedChanged = false;
    }
    std::unique_lock<std::mutex> hold(Queue.lock);
    // The recorder's thread takes a frame at least every few seconds, or fails and says so.
    Queue.changed.wait(hold, [] { return Queue.count < QueuedFrames || Queue.stop; });
    if (Queue.stop) {
        error = Queue.error;
        return false;
    }
    FrameJob& job = Queue.jobs[(Queue.first + Queue.count) % QueuedFrames];
    if (changed) job.display = *shown;
    job.time = time;
    job.changed = changed;
    job.samples.assign(samples, samples + sampleCount);
    ++Queue.count;
    Queue.changed.notify_all();
    return true;
}

bool FinishRecording(bool (*cutShort)(), std::string& done, std::string& error) {
    if (!Recorder.active) return true;
    Recorder.active = false;
    StopWriter(true);
    {
        std::lock_guard<std::mutex> hold(Queue.lock);
        if (!Queue.error.empty()) {
            error = Queue.error;
            Discard();
            return false;
        }
    }
    ClosePipes();
    // ffmpeg encodes what it holds and writes the file's end; it shows it is
    // working by its processor time or the file's growth.
    const int64_t start = NowMs();
    int64_t lastSign = start;
    uint64_t ticks = FfmpegTicks();
    off_t size = FileSize();
    while (!FfmpegEnded()) {
        pollfd waitFor = {Recorder.messages, POLLIN, 0};
        poll(&waitFor, 1, 50);
        ReadMessages();
        const int64_t now = NowMs();
        if (const uint64_t t = FfmpegTicks(), s = static_cast<uint64_t>(FileSize()); t != ticks || s != static_cast<uint64_t>(size)) {
            ticks = t;
            size = static_cast<off_t>(s);
            lastSign = now;
        }
        const bool cut = cutShort != nullptr && cutShort();
        if (cut || now - lastSign >= IdleMs || now - start >= FinishMs) {
            error = cut ? MessageStart() + "stopped before ffmpeg had finished " + Recorder.path + "; nothing written"
                        : MessageStart() + "ffmpeg did not finish " + Recorder.path + " (" +
                              (now - start >= FinishMs ? "still working after 60 s" : "no sign of work for 3 s") + ")";
            Discard();
            return false;
        }
    }
    const int status = EndFfmpeg();
    ReadMessages();
    if (status != 0) {
        error = EncoderFailure(MessageStart() + "ffmpeg could not write " + Recorder.path + " (exit status " + std::to_string(status) + ")");
        Discard();
        return false;
    }
    // ffmpeg's word is not enough: the file must be whole before it replaces
    // anything (a device or a pipe written straight through cannot be read back).
    std::string wrong;
    if (Recorder.output.kind != OutputKind::Straight && !VideoFileIsWhole(Recorder.output.fd, Recorder.form, wrong)) {
        error = MessageStart() + "ffmpeg ended without writing a whole " + std::string(VideoFormName(Recorder.form)) + " file for " +
                Recorder.path + " (" + wrong + "); nothing replaced";
        Discard();
        return false;
    }
    if (!StageOutput(Recorder.output)) {
        error = Recorder.output.error;
        Discard();
        return false;
    }
    close(Recorder.messages);
    Recorder.messages = -1;
    const uint64_t frames = (Recorder.framesWritten + Recorder.step - 1) / Recorder.step;
    done = MessageStart() + "wrote " + Recorder.path + " (" + Thousands(frames) + (frames == 1 ? " frame, " : " frames, ") +
           Length(Recorder.framesWritten, Recorder.fps) + ")";
    return true;
}

bool PlaceRecording(std::string& error) {
    if (!OutputStaged(Recorder.output)) return true;
    if (PlaceOutput(Recorder.output)) return true;
    error = Recorder.output.error;
    return false;
}

void AbortRecording() {
    StopWriter(false);
    Recorder.active = false;
    Discard();
}

void EndEncoderAtOnce() {
    if (const pid_t group = EncoderGroup.load(); group > 0) kill(-group, SIGKILL);
}
