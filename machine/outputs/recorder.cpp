#include "machine/outputs/recorder.h"

#include <cerrno>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <cstdio>
#include <cstdlib>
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
#include "machine/platform/file_space.h"

namespace {
// Finishing the file after the last frame: ffmpeg that shows no sign of work
// this long has stopped; however busy, it has this long in all.
constexpr int IdleMs = 3000;
constexpr int FinishMs = 60000;

// What the recorder's thread may hold that ffmpeg has not taken. ffmpeg reads
// the input its muxer waits for: at a high rate the sound, a packet of 4,096
// samples at a time, a few thousand frames' worth; at a low rate the video,
// for as many frames as the encoder looks ahead, while the sound waits. A
// frame is held until both its parts are taken: its display only until it is
// drawn, its samples until they are written.
constexpr size_t HeldSampleBytes = size_t{64} << 20;
// Frames for a sound packet and a quarter, and a few more: at the highest rate
// recorded about 1,100, their displays 75 MB at most. At least enough for the
// encoder's lookahead at a low rate, whose frames hold their samples only.
size_t HeldFrames(uint32_t fps, uint32_t sampleRate) { return std::max<size_t>(128, 32 + size_t{fps} * 5120 / sampleRate); }

struct FrameJob {
    std::unique_ptr<DisplayCopy> display;   // nullptr: the picture of the frame before it
    uint64_t time = 0;
    std::vector<int16_t> samples;
};

struct RecorderState {
    bool active = false;
    OutputFile output;          // the unnamed file ffmpeg writes; read for its size and the check at the end
    EncoderPlan plan;
    uint32_t scale = 3;
    uint32_t fps = 70;
    size_t heldFrames = 128;
    uint64_t framesWritten = 0;     // handed over, on the program's thread
    DisplayCopy skipped;            // a GIF's display that changed in a frame it leaves out
    bool skippedChanged = false;
    DisplayCopy last;               // the last display handed over, for a graphics frame that did not change
    bool lastValid = false;
    std::string path;               // as messages show it: on one line, no control bytes
    bool clip = false;              // a span of the show, not the whole
    std::string captions;           // WebVTT for the subtitle track; empty: none
    std::thread writer;
};
RecorderState Recorder;

// What the program's thread and the recorder's thread share, under `lock`.
// Only the recorder's thread removes frames, so the frames it works on stay put.
struct FrameQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<FrameJob> jobs;
    size_t videoNext = 0, soundNext = 0;  // the first frame whose picture, whose samples are still to go
    size_t sampleBytes = 0;               // what the frames' samples hold
    bool closing = false;           // no more frames: write what is queued, then end
    bool stop = false;              // end at once
    std::string error;              // the recorder's thread failed: the first line
};
FrameQueue Queue;
// Wakes the recorder's thread from its wait on ffmpeg's pipes: a new frame, or the end.
void Wake() { WakeEncoderWait(); }

int64_t NowMs() { return EncoderClockMs(); }

// The GIF's picture: a graphics frame's own dots, every fifth row twice for
// the 4:3 shape, so each dot is exactly a colour of the mode's palette.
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

void Fail(const std::string& error) {
    std::lock_guard<std::mutex> hold(Queue.lock);
    Queue.error = error;
    Queue.stop = true;
    Queue.changed.notify_all();
}

// The recorder's thread: each frame into planes (again only when it changed),
// its planes and its samples to ffmpeg as each pipe takes them.
void WriteFrames() {
    std::vector<uint8_t> planes(Recorder.plan.frameBytes);
    const bool rgb = Recorder.plan.form->rgb;
    size_t videoDone = 0, soundDone = 0;     // bytes of the frames in hand already taken
    bool drawn = false;
    int64_t waitingSince = -1;
    for (;;) {
        FrameJob* video = nullptr;
        FrameJob* sound = nullptr;
        {
            std::unique_lock<std::mutex> hold(Queue.lock);
            bool freed = false;
            while (Queue.videoNext > 0 && Queue.soundNext > 0) {
                Queue.sampleBytes -= Queue.jobs.front().samples.size() * 2;
                Queue.jobs.pop_front();
                --Queue.videoNext;
                --Queue.soundNext;
                freed = true;
            }
            if (freed) Queue.changed.notify_all();
            const auto inHand = [] { return Queue.videoNext < Queue.jobs.size() || Queue.soundNext < Queue.jobs.size(); };
            if (!inHand()) waitingSince = -1;
            Queue.changed.wait(hold, [&] { return Queue.stop || Queue.closing || inHand(); });
            if (Queue.stop || !inHand()) return;
            // The end of a stream whose last part is taken lets ffmpeg take the other's.
            if (Queue.closing && Queue.videoNext == Queue.jobs.size()) CloseEncoderPipe(EncoderPipe::Video);
            if (Queue.closing && Queue.soundNext == Queue.jobs.size()) CloseEncoderPipe(EncoderPipe::Sound);
            if (Queue.videoNext < Queue.jobs.size()) video = &Queue.jobs[Queue.videoNext];
            if (Queue.soundNext < Queue.jobs.size()) sound = &Queue.jobs[Queue.soundNext];
        }
        std::string error;
        bool moved = false;
        if (video != nullptr) {
            if (!drawn && video->display != nullptr) {
                if (rgb)
                    DrawDots(*video->display, video->time, Recorder.plan.width, Recorder.plan.height, planes.data());
                else
                    DrawDisplayYuv420(*video->display, video->time, ScaledSize{Recorder.plan.width, Recorder.plan.height}, planes.data());
            }
            drawn = true;
            size_t taken = 0;
            if (!OfferEncoder(EncoderPipe::Video, planes.data() + videoDone, planes.size() - videoDone, taken, error)) return Fail(error);
            videoDone += taken;
            moved |= taken > 0;
            if (videoDone == planes.size()) {
                std::lock_guard<std::mutex> hold(Queue.lock);
                video->display.reset();
                ++Queue.videoNext;
                videoDone = 0;
                drawn = false;
                moved = true;
            }
        }
        if (sound != nullptr) {
            const size_t bytes = sound->samples.size() * 2;
            size_t taken = 0;
            if (!OfferEncoder(EncoderPipe::Sound, reinterpret_cast<const uint8_t*>(sound->samples.data()) + soundDone, bytes - soundDone,
                              taken, error))
                return Fail(error);
            soundDone += taken;
            moved |= taken > 0;
            if (soundDone == bytes) {
                std::lock_guard<std::mutex> hold(Queue.lock);
                ++Queue.soundNext;
                soundDone = 0;
                moved = true;
            }
        }
        if (moved) {
            waitingSince = -1;
            continue;
        }
        // Neither pipe takes more now: wait a little for either, or for a new frame.
        if (waitingSince < 0) waitingSince = EncoderClockMs();
        if (!AwaitEncoder(video != nullptr, sound != nullptr, 100, waitingSince, error)) return Fail(error);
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
        Wake();
    }
    Recorder.writer.join();
}

// Ends the recording; the file it wrote goes without a name.
void Discard() {
    CloseEncoder();
    AbandonOutput(Recorder.output);
}

uint64_t FileSize() { return OpenFileBytes(Recorder.output.fd); }

// Whether the disk of the file is full: ffmpeg's Matroska and WebM writers end
// without a word, and with status 0, when a write fails for want of room.
bool DiskFull(int fd) {
    return DiskRoomBelow(fd, uint64_t{256} << 10);  // less than ffmpeg's writes leave at their failure
}

// ffmpeg encodes what it holds and writes the file's end; it shows it is
// working by its processor time, its reads and writes, or the file's growth.
// Then it is reaped; false with the line that says why.
bool WaitForEncoder(bool (*cutShort)(), std::string& error) {
    const int64_t start = NowMs();
    int64_t lastSign = start;
    uint64_t work = EncoderWork();
    uint64_t size = FileSize();
    while (!EncoderEnded()) {
        ReadEncoderMessages(50);
        const int64_t now = NowMs();
        if (const uint64_t w = EncoderWork(), s = FileSize(); w != work || s != size) {
            work = w;
            size = s;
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
    const std::string diskFull = WriteFailure(Recorder.output.path, std::strerror(ENOSPC));
    error = EncoderFailure(DiskFull(Recorder.output.fd) ? diskFull
                                                        : MessageStart() + "ffmpeg could not write " + Recorder.path + " (exit status " +
                                                              std::to_string(status) + ")");
    return false;
}

// The file `fd` read back: whole, holding the frames sent; false with the line that says why.
bool FileHoldsTheFrames(int fd, std::string& error) {
    const VideoForm videoForm = Recorder.plan.form->form;
    std::string wrong;
    const VideoExpected expected{(Recorder.framesWritten + Recorder.plan.step - 1) / Recorder.plan.step, Recorder.plan.step, Recorder.fps};
    if (Recorder.output.kind == OutputKind::Straight || VideoFileHolds(fd, videoForm, expected, wrong)) return true;
    error = DiskFull(fd) ? WriteFailure(Recorder.output.path, std::strerror(ENOSPC))
                         : MessageStart() + "ffmpeg ended without writing a whole " + std::string(VideoFormName(videoForm)) + " file for " +
                               Recorder.path + " (" + wrong + "); nothing replaced";
    return false;
}

// The credit lines as a soft subtitle track, off unless the viewer turns it on:
// the finished file and the captions go through ffmpeg again, copied, into a
// second unnamed file, which becomes the recording's once it holds the frames
// too. An extra that ffmpeg could not add leaves the video as it was, the
// reason in `missing`; false only when a second signal cut the wait short.
bool AddCaptionsTrack(bool (*cutShort)(), std::string& missing, std::string& error) {
    OutputFile muxed;
    if (!OpenOutput(muxed, Recorder.output.path)) {
        missing = muxed.error;
        return true;
    }
    const std::vector<std::string> args =
        SubtitleTrackArguments(*Recorder.plan.form, OutputNameForOtherProcess(Recorder.output), OutputNameForOtherProcess(muxed));
    CloseEncoder();
    bool ok = StartEncoder(args, false, -1, Recorder.captions.size(), Recorder.path, missing);
    // The stall rule counts from the last bytes ffmpeg took, not from each look.
    int64_t waitingSince = EncoderClockMs();
    for (size_t sent = 0, taken = 0; ok && sent < Recorder.captions.size(); sent += taken) {
        ok = OfferEncoder(EncoderPipe::Video, Recorder.captions.data() + sent, Recorder.captions.size() - sent, taken, missing);
        if (ok && taken > 0) waitingSince = EncoderClockMs();
        else if (ok) ok = AwaitEncoder(true, false, 100, waitingSince, missing);
    }
    if (ok) {
        CloseEncoderInput();
        ok = WaitForEncoder(cutShort, missing) && FileHoldsTheFrames(muxed.fd, missing);
    } else {
        EndEncoder();
    }
    if (!ok && cutShort != nullptr && cutShort()) {
        AbandonOutput(muxed);
        error = missing;
        return false;
    }
    if (ok) {
        std::swap(Recorder.output, muxed);
        missing.clear();
        if (Recorder.plan.form->form == VideoForm::Mp4) TurnMp4TextTracksOff(Recorder.output.fd);
    }
    AbandonOutput(muxed);
    return true;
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
        error = MessageStart() + "--record needs " + FfmpegMissing();
        return false;
    }
    Recorder = RecorderState{};
    Recorder.path = Shown(setup.path);
    Recorder.fps = setup.fps;
    Recorder.scale = setup.scale;
    Recorder.heldFrames = HeldFrames(setup.fps, setup.sampleRate);
    Recorder.clip = setup.clip;
    // The file without a name in the video's folder, its mode from the umask as every output's.
    if (!OpenOutput(Recorder.output, setup.path)) {
        error = Recorder.output.error;
        return false;
    }
    // A pipe or a device is handed to ffmpeg as it was opened: a second open
    // and close of a pipe would tell its reader the stream had ended.
    const bool straight = Recorder.output.kind == OutputKind::Straight;
    Recorder.plan = PlanEncoder(setup, *form, straight ? "pipe:4" : "file:" + OutputNameForOtherProcess(Recorder.output));
    // Only the program's thread runs yet: its environment is the encoder's.
    SetEncoderEnvironment(Recorder.plan.environment);
    if (!StartEncoder(Recorder.plan.args, form->sound, straight ? Recorder.output.fd : -1, Recorder.plan.frameBytes, Recorder.path, error)) {
        AbandonOutput(Recorder.output);
        return false;
    }
    Recorder.active = true;
    {
        std::lock_guard<std::mutex> hold(Queue.lock);
        Queue.jobs.clear();
        Queue.videoNext = Queue.soundNext = Queue.sampleBytes = 0;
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
    // A graphics frame is its display alone: one that did not change is the
    // frame before it again, so frames at a high rate hold little.
    if (changed && shown->mode == DisplayMode::Graphics && Recorder.lastValid && Recorder.last.mode == DisplayMode::Graphics &&
        std::memcmp(shown->image, Recorder.last.image, sizeof shown->image) == 0 &&
        std::memcmp(shown->palette, Recorder.last.palette, sizeof shown->palette) == 0)
        changed = false;
    std::unique_ptr<DisplayCopy> copy;
    if (changed) {
        copy = std::make_unique<DisplayCopy>(*shown);
        Recorder.last = *shown;
        Recorder.lastValid = true;
    }
    std::unique_lock<std::mutex> hold(Queue.lock);
    // The recorder's thread takes a frame at least every few seconds, or fails and says so.
    Queue.changed.wait(hold, [] {
        return Queue.stop ||
               (Queue.jobs.size() < Recorder.heldFrames && Queue.sampleBytes < HeldSampleBytes);
    });
    if (Queue.stop) {
        error = Queue.error;
        return false;
    }
    FrameJob& job = Queue.jobs.emplace_back();
    job.display = std::move(copy);
    job.time = time;
    if (Recorder.plan.form->sound) job.samples.assign(samples, samples + sampleCount);
    Queue.sampleBytes += job.samples.size() * 2;
    Queue.changed.notify_all();
    Wake();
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
    // ffmpeg's word is not enough: the file must be whole before it replaces
    // anything (a device or a pipe written straight through cannot be read back),
    // and before the subtitle track is added to it.
    const bool track = !Recorder.captions.empty() && !Recorder.plan.form->rgb && Recorder.output.kind != OutputKind::Straight;
    std::string missing;
    if (!WaitForEncoder(cutShort, error) || !FileHoldsTheFrames(Recorder.output.fd, error) ||
        (track && !AddCaptionsTrack(cutShort, missing, error))) {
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
    if (!missing.empty())
        done += "; without its subtitle track: " + (missing.rfind(MessageStart(), 0) == 0 ? missing.substr(MessageStart().size()) : missing);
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
