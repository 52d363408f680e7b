#include "machine/outputs/recorder_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/recorder.h"

extern char** environ;

namespace {
// ffmpeg that takes nothing for this long has stopped (a stopped process, a disk it waits on).
constexpr int StallMs = 5000;
// ffmpeg that has said an error and takes nothing for this long has failed.
constexpr int FailedMs = 300;
// What is kept of ffmpeg's messages: the first lines say what went wrong.
constexpr size_t MessageBytes = 4096;

struct EncoderState {
    pid_t pid = -1;             // also its process group's id
    int video = -1;
    int audio = -1;             // -1 for a form without sound
    int messages = -1;          // ffmpeg's standard error
    std::string path;           // the recording, as messages show it
    std::string said;           // ffmpeg's messages, the first MessageBytes
};
EncoderState Encoder;
// ffmpeg's group while it runs, for a signal handler; 0 when none.
std::atomic<pid_t> EncoderGroup{0};
// WakeEncoderWait's pipe, made with the first encoder and kept.
int WakeRead = -1, WakeWrite = -1;

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

void SetEncoderEnvironment(const std::vector<std::string>& settings) {
    for (const std::string& setting : settings)
        setenv(setting.substr(0, setting.find('=')).c_str(), setting.substr(setting.find('=') + 1).c_str(), 1);
}

std::string FfmpegMissing() { return "the ffmpeg command (Debian package ffmpeg), which is not installed"; }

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

bool StartEncoder(const std::vector<std::string>& args, bool sound, int output, size_t frameBytes, const std::string& shownPath,
                  std::string& error) {
    Encoder = EncoderState{};
    Encoder.path = shownPath;
    if (WakeRead < 0) {
        int wake[2];
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = MessageStart() + "cannot start ffmpeg: " + std::strerror(errno);
            return false;
        }
        WakeRead = wake[0];
        WakeWrite = wake[1];
    }
    int videoPipe[2], audioPipe[2], messagePipe[2];
    if (pipe2(videoPipe, O_CLOEXEC) != 0 || pipe2(audioPipe, O_CLOEXEC) != 0 || pipe2(messagePipe, O_CLOEXEC) != 0) {
        error = MessageStart() + "cannot start ffmpeg: " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Each descriptor ffmpeg gets is first put above the ones it is given as,
    // so that no dup2 overwrites another's source.
    const int sources[4] = {videoPipe[0], audioPipe[0], messagePipe[1], output};
    const int targets[4] = {0, 3, 2, 4};
    int high[4] = {-1, -1, -1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 4; ++i) {
        if (sources[i] < 0) continue;
        high[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 10);
        posix_spawn_file_actions_adddup2(&actions, high[i] >= 0 ? high[i] : sources[i], targets[i]);
    }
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
    // No signal is taken between ffmpeg's start and its group's being known to
    // the handler, which ends that group; ffmpeg starts with the mask as it was.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned = posix_spawnp(&Encoder.pid, copy[0].c_str(), &actions, &attributes, argv.data(), environ);
    if (spawned == 0) EncoderGroup.store(Encoder.pid);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : high)
        if (fd >= 0) close(fd);
    close(videoPipe[0]);
    close(audioPipe[0]);
    close(messagePipe[1]);
    Encoder.video = videoPipe[1];
    Encoder.audio = audioPipe[1];
    Encoder.messages = messagePipe[0];
    if (spawned != 0) {
        Encoder.pid = -1;
        CloseEncoder();
        error = MessageStart() + "cannot start ffmpeg: " + std::strerror(spawned);
        return false;
    }
    if (!sound) {
        // No sound: ffmpeg's descriptor 3 sees its end at once.
        close(Encoder.audio);
        Encoder.audio = -1;
    }
    signal(SIGPIPE, SIG_IGN);  // a stopped ffmpeg shows as a write error instead
    fcntl(Encoder.video, F_SETFL, O_NONBLOCK);
    // A whole frame fits the pipe: one write and one wake-up of ffmpeg a frame.
    // Above the system's limit for a user's pipe, the largest it allows; the
    // frames then go in parts, as they would in the pipe as it was made.
    if (fcntl(Encoder.video, F_SETPIPE_SZ, static_cast<int>(frameBytes + 4096)) < 0) {
        unsigned long most = 0;
        if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
            if (std::fscanf(f, "%lu", &most) != 1) most = 0;
            std::fclose(f);
        }
        if (most > 0 && most < frameBytes + 4096) fcntl(Encoder.video, F_SETPIPE_SZ, static_cast<int>(most));
    }
    if (Encoder.audio >= 0) fcntl(Encoder.audio, F_SETFL, O_NONBLOCK);
    fcntl(Encoder.messages, F_SETFL, O_NONBLOCK);
    return true;
}

bool OfferEncoder(EncoderPipe pipe, const void* data, size_t size, size_t& taken, std::string& error) {
    taken = 0;
    const int fd = pipe == EncoderPipe::Video ? Encoder.video : Encoder.audio;
    if (fd < 0) {
        taken = size;  // a form without sound takes none
        return true;
    }
    while (taken < size) {
        const ssize_t n = write(fd, static_cast<const uint8_t*>(data) + taken, size - taken);
        if (n > 0) {
            taken += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        error = n < 0 && errno == EPIPE ? EncoderFailure(MessageStart() + "ffmpeg ended before the recording of " + Encoder.path + " did")
                                        : MessageStart() + "cannot write to ffmpeg: " + std::strerror(errno);
        return false;
    }
    return true;
}

void CloseEncoderPipe(EncoderPipe pipe) {
    int& fd = pipe == EncoderPipe::Video ? Encoder.video : Encoder.audio;
    if (fd >= 0) close(fd);
    fd = -1;
}

bool AwaitEncoder(bool video, bool sound, int ms, int64_t waitingSinceMs, std::string& error) {
    ReadEncoderMessages();
    const int64_t now = NowMs();
    if (EncoderEnded() || (!Encoder.said.empty() && now - waitingSinceMs >= FailedMs)) {
        error = EncoderFailure(MessageStart() + "ffmpeg ended before the recording of " + Encoder.path + " did");
        return false;
    }
    if (now - waitingSinceMs >= StallMs) {
        error = MessageStart() + "ffmpeg stopped taking the recording of " + Encoder.path + " (nothing taken for 5 s)";
        return false;
    }
    pollfd waitFor[4] = {{Encoder.messages, POLLIN, 0},
                         {video ? Encoder.video : -1, POLLOUT, 0},
                         {sound ? Encoder.audio : -1, POLLOUT, 0},
                         {WakeRead, POLLIN, 0}};
    if (poll(waitFor, 4, ms) < 0 && errno != EINTR) {
        error = MessageStart() + "cannot write to ffmpeg: " + std::strerror(errno);
        return false;
    }
    char drained[64];
    while (read(WakeRead, drained, sizeof drained) > 0) {
    }
    return true;
}

void WakeEncoderWait() {
    const char byte = 1;
    if (WakeWrite >= 0 && write(WakeWrite, &byte, 1) < 0) {
        // Full: the wait has a wake-up waiting already.
    }
}

int64_t EncoderClockMs() { return NowMs(); }

void CloseEncoderInput() {
    if (Encoder.video >= 0) close(Encoder.video);
    if (Encoder.audio >= 0) close(Encoder.audio);
    Encoder.video = Encoder.audio = -1;
}

bool ReadEncoderMessages(int ms) {
    if (Encoder.messages < 0) return false;
    if (ms > 0) {
        pollfd waitFor = {Encoder.messages, POLLIN, 0};
        poll(&waitFor, 1, ms);
    }
    char buffer[1024];
    for (;;) {
        const ssize_t n = read(Encoder.messages, buffer, sizeof buffer);
        if (n > 0) {
            const size_t room = MessageBytes - std::min(MessageBytes, Encoder.said.size());
            Encoder.said.append(buffer, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

bool EncoderEnded() {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(Encoder.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

uint64_t EncoderWork() {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(Encoder.pid));
    uint64_t work = 0;
    if (FILE* f = std::fopen(name, "re")) {
        char text[512] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
        // The fields after the command's name in parentheses: state is the 3rd, utime and stime the 14th and 15th.
        unsigned long long user = 0, system = 0;
        if (const char* p = std::strrchr(text, ')');
            p != nullptr && std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) == 2)
            work += user + system;
    }
    // The bytes it has read and written: moving an MP4's index to the front
    // (faststart) reads and writes the whole file, waiting on the disk more than working.
    std::snprintf(name, sizeof name, "/proc/%d/io", static_cast<int>(Encoder.pid));
    if (FILE* f = std::fopen(name, "re")) {
        unsigned long long read = 0, written = 0;
        if (std::fscanf(f, "rchar: %llu wchar: %llu", &read, &written) == 2) work += read + written;
        std::fclose(f);
    }
    return work;
}

std::string EncoderFailure(const std::string& otherwise) {
    ReadEncoderMessages();
    return EncoderWordsFailure(Encoder.said, Encoder.path, {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, ENAMETOOLONG}, otherwise);
}

// Ends ffmpeg and everything it started (helpers it left behind too: the
// group's id stays its own until ffmpeg is reaped).
int EndEncoder() {
    if (Encoder.pid <= 0) return 255;
    kill(-Encoder.pid, SIGKILL);
    // Once reaped, the id may be another process's.
    EncoderGroup.store(0);
    int status = 0;
    while (waitpid(Encoder.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Encoder.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void CloseEncoder() {
    CloseEncoderInput();
    EndEncoder();
    if (Encoder.messages >= 0) close(Encoder.messages);
    Encoder.messages = -1;
}

void EndEncoderAtOnce() {
    if (const pid_t group = EncoderGroup.load(); group > 0) kill(-group, SIGKILL);
}
