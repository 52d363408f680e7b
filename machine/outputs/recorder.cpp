#include "machine/outputs/recorder.h"

#include <sys/stat.h>
#include <time.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/recorder_container.h"
#include "machine/outputs/recorder_encoder.h"
#include "machine/outputs/recorder_forms.h"
#include "machine/outputs/recorder_subtitles.h"

namespace {
// Finishing the file after the last frame: ffmpeg that shows no sign of work
// this long has stopped; however busy, it has this long in all.
constexpr int IdleMs = 3000;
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
    OutputFile output;          // the unnamed file ffmpeg writes; read for its size and the check at the end
    EncoderPlan plan;
    uint32_t scale = 3;
    uint32_t fps = 70;
    bool clip = false;              // a span of the show, not the whole
    uint64_t framesWritten = 0;     // handed over, on the program's thread
    DisplayCopy skipped;            // a GIF's display that changed in a frame it leaves out
    bool skippedChanged = false;
    std::string path;
    std::string captions;           // WebVTT for the subtitle track; empty: none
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

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The GIF's picture: a graphics frame's own dots, every fifth row twice for
// the 4:3 shape, so each dot is exactly a colour of the mode's palette; at
// another size each dot is the source dot under it, the colours still the palette's.
void DrawDots(const DisplayCopy& display, uint64_t time, uint32_t width, uint32_t height, uint8_t* rgb) {
    if (display.mode != DisplayMode::Graphics) {
        DrawDisplayRows(display, time, ScaledSize{width, height}, 0, height, PixelFormat::Rgb24, rgb, width * 3);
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
    std::vector<uint8_t> planes(Recorder.plan.frameBytes);
    const bool rgb = Recorder.plan.form->rgb;
    FrameJob job;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(Queue.lock);
            Queue.changed.wait(hold, [] { return Queue.stop || Queue.count > 0 || Queue.closing; });
            if (Queue.stop || Queue.count == 0) return;
            std::swap(job, Queue.jobs[Queue.first]);
        }
        if (job.changed && rgb) DrawDots(job.display, job.time, Recorder.plan.width, Recorder.plan.height, planes.data());
        if (job.changed && !rgb) DrawDisplayYuv420(job.display, job.time, ScaledSize{Recorder.plan.width, Recorder.plan.height}, planes.data());
        std::string error;
        const bool ok = WriteEncoderSound(job.samples.data(), job.samples.size() * 2, error) &&
                        WriteEncoderVideo(planes.data(), planes.size(), error);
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

// Ends the recording; the file it wrote goes without a name.
void Discard() {
    CloseEncoder();
    AbandonOutput(Recorder.output);
}

off_t FileSize() {
    struct stat info = {};
    return Recorder.output.fd >= 0 && fstat(Recorder.output.fd, &info) == 0 ? info.st_size : 0;
}

// ffmpeg encodes what it holds and writes the file's end; it shows it is
// working by its processor time or the file's growth. Then it is reaped.
bool WaitForEncoder(bool (*cutShort)(), std::string& error) {
    const int64_t start = NowMs();
    int64_t lastSign = start;
    uint64_t ticks = EncoderTicks();
    off_t size = FileSize();
    while (!EncoderEnded()) {
        ReadEncoderMessages(50);
        const int64_t now = NowMs();
        if (const uint64_t t = EncoderTicks(), s = static_cast<uint64_t>(FileSize()); t != ticks || s != static_cast<uint64_t>(size)) {
            ticks = t;
            size = static_cast<off_t>(s);
            lastSign = now;
        }
        const bool cut = cutShort != nullptr && cutShort();
        if (cut || now - lastSign >= IdleMs || now - start >= FinishMs) {
            error = cut ? MessageStart() + "stopped before ffmpeg had finished " + Recorder.path + "; nothing written"
                        : MessageStart() + "ffmpeg did not finish " + Recorder.path + " (" +
                              (now - start >= FinishMs ? "still working after 60 s" : "no sign of work for 3 s") + ")";
            return false;
        }
    }
    const int status = EndEncoder();
    ReadEncoderMessages();
    if (status == 0) return true;
    error = EncoderFailure(MessageStart() + "ffmpeg could not write " + Recorder.path + " (exit status " + std::to_string(status) + ")");
    return false;
}

// The finished file read back as a whole file of its form; false with the line that says why.
bool FileIsWhole(std::string& error) {
    const VideoForm videoForm = Recorder.plan.form->form;
    std::string wrong;
    if (Recorder.output.kind == OutputKind::Straight || VideoFileIsWhole(Recorder.output.fd, videoForm, wrong)) return true;
    error = MessageStart() + "ffmpeg ended without writing a whole " + std::string(VideoFormName(videoForm)) + " file for " +
            Recorder.path + " (" + wrong + "); nothing replaced";
    return false;
}

// The credit lines as a soft subtitle track, off unless the viewer turns it on:
// the finished file and the captions go through ffmpeg again, copied, into a
// second unnamed file, which becomes the recording's.
bool AddCaptionsTrack(bool (*cutShort)(), std::string& error) {
    OutputFile muxed;
    if (!OpenOutput(muxed, Recorder.path)) {
        error = muxed.error;
        return false;
    }
    const std::vector<std::string> args =
        SubtitleTrackArguments(*Recorder.plan.form, OutputNameForOtherProcess(Recorder.output), OutputNameForOtherProcess(muxed));
    CloseEncoder();
    // From here the watched file is the new one; the first goes when the second is whole.
    std::swap(Recorder.output, muxed);
    const bool ok = StartEncoder(args, {}, false, Recorder.captions.size(), Recorder.path, error) &&
                    WriteEncoderVideo(Recorder.captions.data(), Recorder.captions.size(), error) &&
                    (CloseEncoderInput(), WaitForEncoder(cutShort, error));
    AbandonOutput(muxed);
    if (ok && Recorder.plan.form->form == VideoForm::Mp4) TurnMp4TextTracksOff(Recorder.output.fd);
    return ok;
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

bool Recording() { return Recorder.active; }
void SetRecordingCaptions(const std::string& webVtt) { Recorder.captions = webVtt; }
uint64_t RecordedFrames() { return Recorder.framesWritten; }

bool StartRecording(const RecordingSetup& setup, std::string& error) {
    const RecordingForm* form = RecordingFormOf(setup.path);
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
    Recorder.fps = setup.fps;
    Recorder.scale = setup.scale;
    Recorder.clip = setup.clip;
    // The file without a name in the video's folder, its mode from the umask as every output's.
    if (!OpenOutput(Recorder.output, setup.path)) {
        error = Recorder.output.error;
        return false;
    }
    Recorder.plan = PlanEncoder(setup, *form, OutputNameForOtherProcess(Recorder.output));
    if (!StartEncoder(Recorder.plan.args, Recorder.plan.environment, form->sound, Recorder.plan.frameBytes, setup.path, error)) {
        AbandonOutput(Recorder.output);
        return false;
    }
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
    const uint32_t step = Recorder.plan.step;
    if (step > 1) {
        if ((Recorder.framesWritten - 1) % step != 0) {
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
    CloseEncoderInput();
    if (!WaitForEncoder(cutShort, error)) {
        Discard();
        return false;
    }
    // ffmpeg's word is not enough: the file must be whole before it replaces
    // anything (a device or a pipe written straight through cannot be read back),
    // and before the subtitle track is added to it.
    const bool track = !Recorder.captions.empty() && !Recorder.plan.form->rgb && Recorder.output.kind != OutputKind::Straight;
    if (!FileIsWhole(error) || (track && !(AddCaptionsTrack(cutShort, error) && FileIsWhole(error)))) {
        Discard();
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(FileSize());
    if (!StageOutput(Recorder.output)) {
        error = Recorder.output.error;
        Discard();
        return false;
    }
    CloseEncoder();
    const uint64_t frames = (Recorder.framesWritten + Recorder.plan.step - 1) / Recorder.plan.step;
    done = MessageStart() + "wrote " + Recorder.path + " (" + Thousands(frames) + (frames == 1 ? " frame, " : " frames, ") +
           Length(Recorder.framesWritten, Recorder.fps);
    // A GIF of more than a clip is more than a chat or a page takes.
    if (Recorder.plan.form->rgb && !Recorder.clip) {
        char size[32];
        std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
        done += std::string(", ") + size + "; for a chat, a 10 s clip: --record-from 20 --record-to 30 --record-quality chat";
    }
    done += ")";
    return true;
}

bool PlaceRecording(std::string& error) {
    if (!OutputStaged(Recorder.output)) return true;
    if (PlaceOutput(Recorder.output)) return true;
    error = Recorder.output.error;
    return false;
}

void AbandonRecording() {
    StopWriter(false);
    Recorder.active = false;
    Discard();
}
