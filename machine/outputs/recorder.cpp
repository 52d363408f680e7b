#include "machine/outputs/recorder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/outputs/audio_out.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/monitor/picture_scale.h"
#include "machine/monitor/text_render.h"

extern char** environ;

namespace {
constexpr uint32_t VideoScale = 3;  // 960x720, three times the mode in 4:3

struct RecorderState {
    bool active = false;
    pid_t ffmpeg = -1;
    int video = -1;
    int audio = -1;
    uint32_t fps = 70;
    uint64_t framesWritten = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> frame;
    uint16_t textCells[TextRows][TextColumns] = {};
    bool textBlink = false;
    bool textFrameValid = false;
};
RecorderState Recorder;

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The display as it stands: the mode 13h image, or the text screen (kept while it does not change).
const std::vector<uint8_t>& DisplayFrame(uint64_t time) {
    if (Vga.mode == DisplayMode::Graphics) {
        Recorder.rgb.resize(ScreenBytes * 3);
        ImageToRgb(Vga.image, Vga.palette, Recorder.rgb.data());
        ScalePicture(Recorder.rgb.data(), 320, 200, VideoScale, Recorder.frame);
        Recorder.textFrameValid = false;
        return Recorder.frame;
    }
    const bool blink = TextBlinkShown(time);
    if (Recorder.textFrameValid && blink == Recorder.textBlink &&
        std::memcmp(Recorder.textCells, TextConsole.cells, sizeof Recorder.textCells) == 0)
        return Recorder.frame;
    Recorder.rgb.resize(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    TextScreenToRgb(time, Recorder.rgb.data());
    const ScaledSize size = ScaledPictureSize(320, VideoScale);
    ScaleArea(Recorder.rgb.data(), TextDotsWide, TextDotsHigh, size.width, size.height, Recorder.frame);
    std::memcpy(Recorder.textCells, TextConsole.cells, sizeof Recorder.textCells);
    Recorder.textBlink = blink;
    Recorder.textFrameValid = true;
    return Recorder.frame;
}
}  // namespace

bool RecordingWanted(const HostOptions& options) { return !options.recordPath.empty(); }
bool Recording() { return Recorder.active; }

bool StartRecording(const HostOptions& options, std::string& message) {
    const std::string& path = options.recordPath;
    if (!EndsWith(path, ".mp4") && !EndsWith(path, ".mkv")) {
        message = "intro: --record takes a .mp4 or .mkv file name";
        return false;
    }
    if (!OnPath("ffmpeg")) {
        message = "intro: --record needs the ffmpeg command (Debian package ffmpeg), which is not installed";
        return false;
    }
    Recorder = RecorderState{};
    Recorder.fps = options.fps == 0 ? 70 : options.fps;
    int videoPipe[2], audioPipe[2];
    if (pipe(videoPipe) != 0 || pipe(audioPipe) != 0) {
        message = std::string("intro: cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    const ScaledSize size = ScaledPictureSize(320, VideoScale);
    const std::string videoSize = std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::string rate = std::to_string(Recorder.fps);
    const std::string audioRate = std::to_string(FmSampleRate);
    // The name goes to ffmpeg as a plain file, whatever it looks like.
    const std::string output = "file:" + path;
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                     "-video_size", videoSize, "-framerate", rate, "-i", "pipe:0",
                                     "-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", audioRate, "-ac", "1",
                                     "-i", "pipe:3", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ar", "48000",
                                     output};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, videoPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audioPipe[0], 3);
    posix_spawn_file_actions_addclose(&actions, videoPipe[1]);
    posix_spawn_file_actions_addclose(&actions, audioPipe[1]);
    const int spawned = posix_spawnp(&Recorder.ffmpeg, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(videoPipe[0]);
    close(audioPipe[0]);
    if (spawned != 0) {
        close(videoPipe[1]);
        close(audioPipe[1]);
        message = std::string("intro: cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);  // a stopped ffmpeg shows as a write error instead
    Recorder.video = videoPipe[1];
    Recorder.audio = audioPipe[1];
    Recorder.active = true;
    return true;
}

uint64_t NextRecordedFrameTime() { return (Recorder.framesWritten + 1) * PitHz / Recorder.fps; }

bool RecordFrame() {
    const uint64_t time = NextRecordedFrameTime();
    const std::vector<int16_t>& samples = RenderAudioOutputsTo(time);
    const std::vector<uint8_t>& frame = DisplayFrame(time);
    ++Recorder.framesWritten;
    return WriteAll(Recorder.audio, samples.data(), samples.size() * 2) && WriteAll(Recorder.video, frame.data(), frame.size());
}

bool FinishRecording(std::string& message) {
    if (!Recorder.active) return true;
    Recorder.active = false;
    close(Recorder.video);
    close(Recorder.audio);
    int status = 0;
    waitpid(Recorder.ffmpeg, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        message = "intro: ffmpeg could not write the recording";
        return false;
    }
    return true;
}
