#include "machine/outputs/recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace {
// ffmpeg that takes nothing for this long has stopped (a full disk, a stopped process).
constexpr int StallMs = 5000;
// Finishing the file after the last frame: the encoder's queue, then the container.
constexpr int FinishMs = 60000;

// Frames handed to the recorder's thread and not written yet: enough to ride
// over the encoder's pauses, few enough to bound the memory.
constexpr size_t QueuedFrames = 4;

struct FrameJob {
    DisplayCopy display;
    uint64_t time = 0;
    bool changed = true;
    std::vector<int16_t> samples;
};

struct RecorderState {
    bool active = false;
    pid_t ffmpeg = -1;
    int video = -1;
    int audio = -1;
    uint32_t scale = 3;
    size_t frameBytes = 0;
    uint64_t framesWritten = 0;     // handed over, on the program's thread
    std::string path;
    std::string temporary;
    std::thread writer;
};
RecorderState Recorder;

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

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes everything, waiting for the pipe at most StallMs at a time.
bool WriteAll(int fd, const void* data, size_t size, std::string& error) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd waitFor = {fd, POLLOUT, 0};
            const int ready = poll(&waitFor, 1, StallMs);
            if (ready == 0) {
                error = "intro: ffmpeg stopped taking the recording (nothing taken for 5 s)";
                return false;
            }
            if (ready < 0 && errno != EINTR) {
                error = std::string("intro: cannot write to ffmpeg: ") + std::strerror(errno);
                return false;
            }
            continue;
        }
        error = n < 0 && errno == EPIPE ? "intro: ffmpeg ended before the recording did"
                                        : std::string("intro: cannot write to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void ClosePipes() {
    if (Recorder.video >= 0) close(Recorder.video);
    if (Recorder.audio >= 0) close(Recorder.audio);
    Recorder.video = Recorder.audio = -1;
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
        if (job.changed) DrawDisplayYuv420(job.display, job.time, Recorder.scale, planes.data());
        std::string error;
        const bool ok = WriteAll(Recorder.audio, job.samples.data(), job.samples.size() * 2, error) &&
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

// ffmpeg's exit status, or -1 when it has not ended within `ms`.
int WaitForFfmpeg(int ms) {
    const int64_t deadline = NowMs() + ms;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(Recorder.ffmpeg, &status, WNOHANG);
        if (done == Recorder.ffmpeg) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 && errno != EINTR) return 255;
        if (NowMs() >= deadline) return -1;
        usleep(2000);
    }
}
}  // namespace

const char* RecordingContainer(const std::string& path) {
    if (EndsWith(path, ".mp4")) return "mp4";
    if (EndsWith(path, ".mkv")) return "matroska";
    return nullptr;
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
    const char* container = RecordingContainer(setup.path);
    if (container == nullptr) {
        error = "intro: --record takes a .mp4 or .mkv file name";
        return false;
    }
    if (!FfmpegInstalled()) {
        error = "intro: --record needs the ffmpeg command (Debian package ffmpeg), which is not installed";
        return false;
    }
    Recorder = RecorderState{};
    Recorder.path = setup.path;
    const size_t slash = setup.path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "" : setup.path.substr(0, slash);
    const std::string base = slash == std::string::npos ? setup.path : setup.path.substr(slash + 1);
    std::string temporary = folder + "/." + base + ".part-XXXXXX";
    const int placeholder = mkostemp(temporary.data(), O_CLOEXEC);
    if (placeholder < 0) {
        error = "intro: cannot write " + setup.path + ": " + std::strerror(errno);
        return false;
    }
    close(placeholder);
    Recorder.temporary = temporary;
    int videoPipe[2], audioPipe[2];
    if (pipe2(videoPipe, O_CLOEXEC) != 0 || pipe2(audioPipe, O_CLOEXEC) != 0) {
        error = std::string("intro: cannot start ffmpeg: ") + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    Recorder.frameBytes = static_cast<size_t>(setup.width) * setup.height * 3 / 2;
    Recorder.scale = setup.scale;
    const std::string videoSize = std::to_string(setup.width) + "x" + std::to_string(setup.height);
    // The name goes to ffmpeg as a plain file, whatever it looks like.
    // The frames come finished, in the encoder's own 4:2:0 planes: ffmpeg converts
    // nothing. The fastest preset (at CRF 17) records the show about seven times
    // faster than it plays, as close to the pictures as veryfast at CRF 18 was
    // (tools/record_quality.sh), in a file about three times the size; a few
    // encoder threads bound the frames in flight, and so the memory. ffmpeg
    // encodes the sound on its main thread, where AAC's default coder spent
    // 9.5 s on the show's mono tune at 192 kb/s and held the video back; its
    // fast coder spends 1.4 s.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-thread_queue_size", "16", "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                     "-color_range", "tv", "-colorspace", "smpte170m",
                                     "-video_size", videoSize, "-framerate", std::to_string(setup.fps), "-i", "pipe:0",
                                     "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le",
                                     "-ar", std::to_string(setup.sampleRate), "-ac", "1",
                                     "-i", "pipe:3", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "17", "-threads", "6",
                                     "-pix_fmt", "yuv420p", "-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                                     "-color_trc", "smpte170m", "-c:a", "aac", "-aac_coder", "fast", "-b:a", "192k", "-ar", "48000",
                                     "-f", container, "file:" + temporary};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, videoPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audioPipe[0], 3);
    // A group of its own: Ctrl+C on the terminal reaches only this program, which
    // then finishes the recording, instead of ffmpeg stopping in the middle of it.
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
    if (spawned != 0) {
        close(videoPipe[1]);
        close(audioPipe[1]);
        unlink(temporary.c_str());
        error = std::string("intro: cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);  // a stopped ffmpeg shows as a write error instead
    fcntl(videoPipe[1], F_SETFL, O_NONBLOCK);
    // A whole frame fits the pipe: one write and one wake-up of ffmpeg a frame.
    fcntl(videoPipe[1], F_SETPIPE_SZ, static_cast<int>(Recorder.frameBytes + 4096));
    fcntl(audioPipe[1], F_SETFL, O_NONBLOCK);
    Recorder.video = videoPipe[1];
    Recorder.audio = audioPipe[1];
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
    std::unique_lock<std::mutex> hold(Queue.lock);
    // The recorder's thread takes a frame at least every few seconds, or fails and says so.
    Queue.changed.wait(hold, [] { return Queue.count < QueuedFrames || Queue.stop; });
    if (Queue.stop) {
        error = Queue.error;
        return false;
    }
    FrameJob& job = Queue.jobs[(Queue.first + Queue.count) % QueuedFrames];
    if (changed) job.display = display;
    job.time = time;
    job.changed = changed;
    job.samples.assign(samples, samples + sampleCount);
    ++Queue.count;
    Queue.changed.notify_all();
    return true;
}

bool FinishRecording(std::string& error) {
    if (!Recorder.active) return true;
    Recorder.active = false;
    StopWriter(true);
    {
        std::lock_guard<std::mutex> hold(Queue.lock);
        if (!Queue.error.empty()) {
            error = Queue.error;
            ClosePipes();
            kill(Recorder.ffmpeg, SIGKILL);
            WaitForFfmpeg(FinishMs);
            unlink(Recorder.temporary.c_str());
            return false;
        }
    }
    ClosePipes();
    const int status = WaitForFfmpeg(FinishMs);
    if (status != 0) {
        if (status < 0) {
            kill(Recorder.ffmpeg, SIGKILL);
            WaitForFfmpeg(FinishMs);
        }
        unlink(Recorder.temporary.c_str());
        error = status < 0 ? "intro: ffmpeg did not finish the recording within 60 s" : "intro: ffmpeg could not write the recording";
        return false;
    }
    if (rename(Recorder.temporary.c_str(), Recorder.path.c_str()) != 0) {
        error = "intro: cannot write " + Recorder.path + ": " + std::strerror(errno);
        unlink(Recorder.temporary.c_str());
        return false;
    }
    return true;
}

void AbortRecording() {
    StopWriter(false);
    if (!Recorder.active) return;
    Recorder.active = false;
    ClosePipes();
    kill(Recorder.ffmpeg, SIGKILL);
    WaitForFfmpeg(FinishMs);
    unlink(Recorder.temporary.c_str());
}
