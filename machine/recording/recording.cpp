// The recording's frames and sound on the machine's clock, and its verbs
// among the run's outputs.
#include "machine/recording/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/monitor/text_render.h"
#include "machine/outputs/message_name.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/platform/file_space.h"
#include "machine/recording/recording_captions.h"
#include "machine/recording/recording_check.h"
#include "machine/recording/recording_encoder.h"
#include "machine/recording/recording_forms.h"
#include "machine/recording/recording_picture.h"
#include "machine/recording/recording_plan.h"
#include "machine/recording/recording_size.h"
#include "machine/recording/recording_span.h"

namespace {
constexpr uint64_t FinalScreenSeconds = 3;  // a recording holds the final screen this long
constexpr uint64_t SuggestedClipSeconds = 10;  // the GIF's hint: 28 s to 38 s shows a name

uint64_t SampleAt(uint64_t time) { return (time + TimerCyclesPerFmSample - 1) / TimerCyclesPerFmSample; }

struct RecordingState {
    RecordingRequest request;
    bool active = false;
    const RecordingForm* form = nullptr;
    const RecordingLevel* level = nullptr;
    RecordingSpan span;
    uint32_t step = 1;              // every step-th video frame goes into the file (a GIF's)
    ScaledSize size = {960, 720};
    OutputFile output;
    std::string path;               // as messages show it
    std::string error;              // a failure on the way or in the last frames
    std::string wrote;              // the line naming the finished video
    bool started = false;           // the span has begun
    uint64_t frames = 0;            // video frames made
    uint64_t encoded = 0;           // of them, those in the file
    uint64_t samplesSent = 0;       // from the span's first sample
    // The display as the recording last showed it: a frame is drawn anew only when it changed.
    DisplayCopy shown;
    bool textBlink = false;
    bool shownValid = false;
    bool skippedChanged = false;    // a GIF's frame left out changed the picture
    DisplayCopy onScreen;           // the machine frame on screen at the next video frame's start
    bool onScreenValid = false;
    DisplayCopy afterIt;            // one presented since, for the frame after
    bool afterItValid = false;
    std::vector<int16_t> tail;      // the chip's sound after the run's end
};
RecordingState Rec;

uint64_t FirstSample() { return SampleAt(Rec.span.from); }

void Fail(const std::string& error) {
    if (Rec.error.empty()) Rec.error = error;
}

// Samples from `first` into the file, those of the span up to sample `until` (exclusive).
void SendSamples(const int16_t* samples, size_t count, uint64_t first, uint64_t until) {
    if (!Rec.error.empty() || Rec.form->soundCodec == nullptr) return;
    const uint64_t begin = std::max(first, FirstSample() + Rec.samplesSent);
    const uint64_t end = std::min(first + count, until);
    if (begin >= end) return;
    std::string error;
    if (!EncodeSamples(samples + (begin - first), static_cast<size_t>(end - begin), error)) return Fail(error);
    Rec.samplesSent += end - begin;
}

// The sound of the span up to `time`: what the run has handed over, then the chip's own after the run's end.
void SoundAfterTheEnd(uint64_t time) {
    const uint64_t have = FirstSample() + Rec.samplesSent;
    if (SampleAt(time) <= have) return;
    Rec.tail.clear();
    const uint64_t first = FmSamplesRendered();
    RenderFmAudio(time, Rec.tail);
    SendSamples(Rec.tail.data(), Rec.tail.size(), first, SampleAt(time));
}

// One video frame at machine time `time`, the end of its span: the display on screen at its start.
void MakeFrame(uint64_t time) {
    const bool same = Vga.mode == DisplayMode::Text && Rec.shownValid && Rec.shown.mode == DisplayMode::Text &&
                      Rec.textBlink == TextBlinkShown(time) &&
                      std::memcmp(Rec.shown.cells, TextConsole.cells, sizeof Rec.shown.cells) == 0;
    bool changed = !same;
    if (changed) {
        // Graphics change only at a presented frame; the text screen whenever the program writes.
        DisplayCopy next;
        if (Vga.mode == DisplayMode::Graphics && Rec.onScreenValid)
            next = Rec.onScreen;
        else
            CopyDisplay(next);
        // A graphics frame that did not change is the frame before it again.
        changed = !(Rec.shownValid && next.mode == DisplayMode::Graphics && Rec.shown.mode == DisplayMode::Graphics &&
                    std::memcmp(next.image, Rec.shown.image, sizeof next.image) == 0 &&
                    std::memcmp(next.palette, Rec.shown.palette, sizeof next.palette) == 0);
        Rec.shown = next;
        Rec.textBlink = TextBlinkShown(time);
        Rec.shownValid = true;
    }
    if (Rec.afterItValid) {
        std::swap(Rec.onScreen, Rec.afterIt);
        Rec.afterItValid = false;
    }
    ++Rec.frames;
    if (Rec.request.progress != nullptr) Rec.request.progress(Rec.frames, time);
    if (!Rec.error.empty()) return;
    std::string error;
    if (!SendCaptionsUpTo(time, false, error)) return Fail(error);
    // A GIF takes every step-th frame, showing what the ones left out changed.
    Rec.skippedChanged |= changed;
    if ((Rec.frames - 1) % Rec.step != 0) return;
    if (Rec.skippedChanged || Rec.encoded == 0) {
        EncoderPicture picture;
        if (!NextEncoderPicture(picture, error)) return Fail(error);
        DrawRecordingPicture(Rec.shown, time, Rec.size, *Rec.form, picture);
    }
    Rec.skippedChanged = false;
    if (!EncodePicture(error)) return Fail(error);
    ++Rec.encoded;
}

void StartSpan() { Rec.started = true; }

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

void Discard() {
    CloseEncoder();
    AbandonOutput(Rec.output);
    Rec.active = false;
}

// --- The verbs -----------------------------------------------------------------

int OpenRecording(const OutputRequest& request, std::string& error) {
    const RecordingRequest asked = Rec.request;
    Rec = RecordingState{};
    Rec.request = asked;
    Rec.form = RecordingFormOf(request.path);
    if (Rec.form == nullptr) {
        error = MessageStart() + "--record takes a .mp4, .mkv, .webm or .gif file name";
        return -1;
    }
    Rec.level = &RecordingLevelAt(asked.quality);
    Rec.path = Shown(request.path);
    Rec.span = SpanOf(asked.fromCycles, asked.toCycles, RecordingRate(asked.recordFps, asked.runFps, *Rec.level));
    Rec.step = Rec.form->form == VideoForm::Gif ? GifStep(*Rec.level, Rec.span.fps) : 1;
    Rec.size = RecordingSize(*Rec.form, asked.width, asked.height);
    // The file without a name in the video's folder, its mode from the umask as every output's.
    if (!OpenOutput(Rec.output, request.path)) {
        error = Rec.output.error;
        return -1;
    }
    EncoderSetup setup;
    setup.form = Rec.form;
    setup.level = Rec.level;
    setup.width = Rec.size.width;
    setup.height = Rec.size.height;
    setup.fps = Rec.span.fps;
    setup.step = Rec.step;
    setup.soundRate = FmSampleRate;
    setup.captions = Rec.form->captionCodec != nullptr;
    setup.file = &Rec.output;
    setup.shownPath = Rec.path;
    if (!OpenEncoder(setup, error)) {
        Discard();
        return -1;
    }
    StartCaptions(Rec.span);
    Rec.active = true;
    Rec.started = Rec.span.from == 0;
    return 0;
}

// The encoder finishes the file, which is then read back; a second signal cuts it short.
bool FinishRecordingOutput(int, const OutputEnd& end, std::string& error) {
    if (!Rec.active) return true;
    // A run that failed before the recording's first frame has said why; no file holds nothing.
    if (Rec.error.empty() && Rec.encoded == 0) {
        if (!end.runCutShort) error = MessageStart() + "nothing recorded into " + Rec.path + ": the run ended before its first frame";
        Discard();
        return false;
    }
    if (Rec.error.empty()) {
        std::string failed;
        if (!SendCaptionsUpTo(end.machineTime, true, failed)) Fail(failed);
        SoundAfterTheEnd(VideoFrameStart(Rec.span, Rec.frames + 1));
    }
    std::string whyNot;
    const VideoExpected expected{Rec.encoded, Rec.step, Rec.span.fps};
    const bool ok = Rec.error.empty() && FinishEncoder(Rec.request.cutShort, Rec.error) &&
                    (Rec.output.kind == OutputKind::Straight || RecordingHolds(Rec.output.fd, OpenFileBytes(Rec.output.fd), *Rec.form,
                                                                               expected, whyNot));
    if (ok && !whyNot.empty()) Rec.error.clear();
    if (!ok) {
        error = !Rec.error.empty() ? Rec.error
                                   : MessageStart() + "the encoder did not write a whole " + Rec.form->name + " file for " + Rec.path + " (" +
                                         whyNot + "); nothing replaced";
        Discard();
        return false;
    }
    CloseEncoder();
    const uint64_t bytes = OpenFileBytes(Rec.output.fd);
    if (!StageOutput(Rec.output)) {
        error = Rec.output.error;
        Discard();
        return false;
    }
    Rec.wrote = MessageStart() + "wrote " + Rec.path + " (" + Thousands(Rec.encoded) + (Rec.encoded == 1 ? " frame, " : " frames, ") +
                Length(Rec.frames, Rec.span.fps);
    const bool clip = Rec.span.from != 0 || Rec.span.to != UINT64_MAX;
    // A GIF longer than the clip it suggests is more than a chat or a page takes;
    // a shorter one needs no cutting.
    const bool longerThanTheClip = Rec.frames > SuggestedClipSeconds * Rec.span.fps;
    if (Rec.form->form == VideoForm::Gif && !clip && longerThanTheClip) {
        char size[32];
        std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
        Rec.wrote += std::string(", ") + size + "; for a chat, a 10 s clip: --record-from 28 --record-to 38 --record-quality chat";
    }
    // The tint the machine's timer started at: --timer-seed N makes the same recording again.
    if (!Rec.request.seedGiven) Rec.wrote += "; again with --timer-seed " + std::to_string(Rec.request.timerSeed);
    Rec.wrote += ")";
    if (end.framesShown == 0) Rec.wrote += ": the show ended at once, before its first picture";
    Rec.active = false;
    return true;
}

bool PlaceRecordingOutput(int, std::string& said) {
    if (!OutputStaged(Rec.output)) return true;
    if (!PlaceOutput(Rec.output)) {
        said = Rec.output.error;
        return false;
    }
    said = Rec.wrote;
    return true;
}

void AbandonRecordingOutput(int) { Discard(); }
std::string RecordingFailure(int) { return Rec.error; }
}  // namespace

const OutputVerbs RecordingOutput = {OpenRecording, FinishRecordingOutput, PlaceRecordingOutput, AbandonRecordingOutput, RecordingFailure};

void SetRecordingRequest(const RecordingRequest& request) { Rec.request = request; }

bool Recording() { return Rec.active; }
uint64_t RecordedFrames() { return Rec.frames; }

uint64_t RecordingDueAt() {
    if (!Rec.active || !Rec.error.empty()) return UINT64_MAX;
    return Rec.started ? VideoFrameStart(Rec.span, Rec.frames + 2) : Rec.span.from;
}

void RecordDueFrames(uint64_t now) {
    if (!Rec.active || !Rec.error.empty()) return;
    if (!Rec.started && now >= Rec.span.from) StartSpan();
    while (Rec.started && Rec.error.empty() && now >= RecordingDueAt() && VideoFrameStart(Rec.span, Rec.frames + 1) < Rec.span.to)
        MakeFrame(RecordingDueAt());
}

bool RecordingSpanOver(uint64_t now) { return Rec.active && Rec.started && now >= Rec.span.to; }

void RecordingFramePresented(uint64_t now) {
    if (!Rec.active) return;
    if (now <= VideoFrameStart(Rec.span, Rec.frames + 1)) {
        CopyDisplay(Rec.onScreen);
        Rec.onScreenValid = true;
    } else {
        CopyDisplay(Rec.afterIt);
        Rec.afterItValid = true;
    }
}

void RecordSamples(const int16_t* samples, size_t count, uint64_t first) {
    if (Rec.active) SendSamples(samples, count, first, UINT64_MAX);
}

void RecordFinalFrames(bool holdFinalScreen, uint64_t end) {
    if (!Rec.active || !Rec.error.empty()) return;
    const auto go = [] { return Rec.error.empty() && (Rec.request.cutShort == nullptr || !Rec.request.cutShort()); };
    const bool held = holdFinalScreen && Vga.mode == DisplayMode::Text && Rec.span.to > end;
    const uint64_t hold = std::min(end + FinalScreenSeconds * PitHz, Rec.span.to);
    if (Rec.started) {
        // A clip's last frame is the last to start before its end; the show's, the one on screen at its end.
        const auto more = [end] {
            const uint64_t start = VideoFrameStart(Rec.span, Rec.frames + 1);
            return Rec.span.to <= end ? start < Rec.span.to : start <= end;
        };
        while (go() && more()) {
            SoundAfterTheEnd(RecordingDueAt());
            MakeFrame(RecordingDueAt());
        }
    }
    if (!held) return;
    // A span that starts in the final screen's hold begins there.
    if (!Rec.started && Rec.span.from < hold) StartSpan();
    if (!Rec.started) return;
    // Frame n is due at its span's end (rounded down): the last one due by the hold's end.
    if (Rec.request.expect != nullptr) Rec.request.expect(std::max(Rec.frames, ((hold - Rec.span.from + 1) * Rec.span.fps - 1) / PitHz));
    while (go() && RecordingDueAt() <= hold) {
        SoundAfterTheEnd(RecordingDueAt());
        MakeFrame(RecordingDueAt());
    }
}

std::string ClipNeverBegan(bool holdFinalScreen, uint64_t end) {
    if (!Rec.active || Rec.started) return {};
    const bool held = holdFinalScreen && Vga.mode == DisplayMode::Text;
    return PastTheEnd(Rec.span.from, held ? end + FinalScreenSeconds * PitHz : end);
}
