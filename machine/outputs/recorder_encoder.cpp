#include "machine/outputs/recorder_encoder.h"

#include <fcntl.h>
#include <poll.h>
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
    std::string path;           // the recording, as messages name it
    std::string said;           // ffmpeg's messages, the first MessageBytes
};
EncoderState Encoder;
// ffmpeg's group while it runs, for a signal handler; 0 when none.
std::atomic<pid_t> EncoderGroup{0};

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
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
            ReadEncoderMessages();
            if (EncoderEnded() || (!Encoder.said.empty() && now - waitingSince >= FailedMs)) {
                error = EncoderFailure(MessageStart() + "ffmpeg ended before the recording of " + Encoder.path + " did");
                return false;
            }
            if (now - waitingSince >= StallMs) {
                error = MessageStart() + "ffmpeg stopped taking the recording of " + Encoder.path + " (nothing taken for 5 s)";
                return false;
            }
            pollfd waitFor[2] = {{fd, POLLOUT, 0}, {Encoder.messages, POLLIN, 0}};
            if (poll(waitFor, 2, 100) < 0 && errno != EINTR) {
                error = MessageStart() + "cannot write to ffmpeg: " + std::strerror(errno);
                return false;
            }
            continue;
        }
        error = n < 0 && errno == EPIPE ? EncoderFailure(MessageStart() + "ffmpeg ended before the recording of " + Encoder.path + " did")
                                        : MessageStart() + "cannot write to ffmpeg: " + std::strerror(errno);
        return false;
    }
    return true;
}
}  // namespace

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

bool StartEncoder(const std::vector<std::string>& args, const std::vector<std::string>& environment, bool sound, size_t frameBytes,
                  const std::string& path, std::string& error) {
    Encoder = EncoderState{};
    Encoder.path = path;
    int videoPipe[2], audioPipe[2], messagePipe[2];
    if (pipe2(videoPipe, O_CLOEXEC) != 0 || pipe2(audioPipe, O_CLOEXEC) != 0 || pipe2(messagePipe, O_CLOEXEC) != 0) {
        error = MessageStart() + "cannot start ffmpeg: " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This program's environment, with the plan's settings in place of any of the same names.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& setting) {
            return entry.substr(0, entry.find('=') + 1) == std::string_view(setting).substr(0, setting.find('=') + 1);
        });
        if (!replaced) envp.push_back(*e);
    }
    std::vector<std::string> settings = environment;
    for (auto& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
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
    const int spawned = posix_spawnp(&Encoder.pid, copy[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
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
    EncoderGroup.store(Encoder.pid);
    if (!sound) {
        // No sound: ffmpeg's descriptor 3 sees its end at once.
        close(Encoder.audio);
        Encoder.audio = -1;
    }
    signal(SIGPIPE, SIG_IGN);  // a stopped ffmpeg shows as a write error instead
    fcntl(Encoder.video, F_SETFL, O_NONBLOCK);
    // A whole frame fits the pipe: one write and one wake-up of ffmpeg a frame.
    fcntl(Encoder.video, F_SETPIPE_SZ, static_cast<int>(frameBytes + 4096));
    if (Encoder.audio >= 0) fcntl(Encoder.audio, F_SETFL, O_NONBLOCK);
    fcntl(Encoder.messages, F_SETFL, O_NONBLOCK);
    return true;
}

bool WriteEncoderSound(const void* data, size_t size, std::string& error) {
    return Encoder.audio < 0 || WriteAll(Encoder.audio, data, size, error);
}

bool WriteEncoderVideo(const void* data, size_t size, std::string& error) { return WriteAll(Encoder.video, data, size, error); }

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

uint64_t EncoderTicks() {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(Encoder.pid));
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

std::string EncoderFailure(const std::string& otherwise) {
    ReadEncoderMessages();
    const std::string& said = Encoder.said;
    for (const int e : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, ENAMETOOLONG})
        if (said.find(std::strerror(e)) != std::string::npos) return MessageStart() + "cannot write " + Encoder.path + ": " + std::strerror(e);
    size_t start = said.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return otherwise;
    const std::string line = said.substr(start, said.find_first_of("\r\n", start) - start);
    return MessageStart() + "ffmpeg could not write " + Encoder.path + ": " + line;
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
