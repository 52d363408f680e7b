#include "machine/run/run_outputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/monitor/text_render.h"
#include "machine/outputs/captions_file.h"
#include "machine/outputs/message_name.h"
#include "machine/outputs/recorder.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/run/progress.h"
#include "machine/run/finish.h"
#include "machine/run/run_state.h"
#include "machine/run/sound.h"
#include "machine/run/stopping.h"

namespace {
constexpr uint32_t RecordingScale = 3;      // 960x720, three times the mode in 4:3
constexpr uint64_t FinalScreenSeconds = 3;  // a recording holds the final screen this long

// The outputs this run has, in the option table's order.
struct LiveOutput {
    const OutputVerbs* verbs;
    int slot;
};
std::vector<LiveOutput> Live;

// The display as the recording last showed it: a frame is drawn anew only when it changed.
struct RecordingFrame {
    DisplayCopy display;
    bool textBlink = false;
    bool valid = false;
};
RecordingFrame Frame;
// The recording: how it is set up, a failure on the way or in its last
// frames, and the line naming the video once it is finished.
RecordingSetup Setup;
std::string RecordingError;
std::string Wrote;

// The recording's span of the machine's clock and its rate. Video frame j
// (from 1) covers [from + (j - 1) / fps, from + j / fps): it is made at the
// end of that span, with the sound up to then, and shows the machine frame
// on screen at its start (the last presented by then): at the machine's own
// rate every machine frame once, at a lower one the frames on screen at those moments.
struct ClipState {
    uint64_t from = 0;
    uint64_t to = UINT64_MAX;
    uint32_t fps = 70;
    bool started = false;             // the span has begun: the sound goes to the recording
    DisplayCopy onScreen;             // the machine frame on screen at the next video frame's start
    bool onScreenValid = false;
    DisplayCopy afterIt;              // one presented since, for the frame after
    bool afterItValid = false;
};
ClipState Clip;

uint64_t VideoFrameStart(uint64_t frame) { return Clip.from + (frame - 1) * PitHz / Clip.fps; }

// One video frame covers [t - 1/fps, t): the display and the samples up to t.
bool RecordFrameAt(uint64_t time, bool toWav, std::string& error) {
    const std::vector<int16_t>& samples = RenderSoundTo(time, toWav);
    const bool same = Vga.mode == DisplayMode::Text && Frame.valid && Frame.display.mode == DisplayMode::Text &&
                      Frame.textBlink == TextBlinkShown(time) &&
                      std::memcmp(Frame.display.cells, TextConsole.cells, sizeof Frame.display.cells) == 0;
    if (!same) {
        // Graphics change only at a presented frame; the text screen whenever the program writes.
        if (Vga.mode == DisplayMode::Graphics && Clip.onScreenValid)
            Frame.display = Clip.onScreen;
        else
            CopyDisplay(Frame.display);
        Frame.textBlink = TextBlinkShown(time);
        Frame.valid = true;
    }
    if (Clip.afterItValid) {
        std::swap(Clip.onScreen, Clip.afterIt);
        Clip.afterItValid = false;
    }
    ProgressFrame(RecordedFrames() + 1, time);
    return RecordFrame(Frame.display, time, !same, samples.data(), samples.size(), error);
}

// The span begins: the sound before it goes to the WAV alone.
void StartClip() {
    RenderSoundTo(Clip.from, true);
    HandSoundToRecording(true);
    Clip.started = true;
}

// --- The recording's verbs, over the recorder's own -------------------------

int OpenRecording(const OutputRequest& request, std::string& error) {
    RecordingError.clear();
    Wrote.clear();
    Frame = RecordingFrame{};
    Setup.path = request.path;
    if (!StartRecording(Setup, error)) return -1;
    HandSoundToRecording(Clip.from == 0);
    Clip.started = Clip.from == 0;
    return 0;
}

// ffmpeg finishes the file; a second signal cuts the wait short.
bool FinishRecordingOutput(int, const OutputEnd& end, std::string& error) {
    if (!RecordingError.empty()) {
        // Nothing waits for an encoder whose file is dropped.
        AbandonRecording();
        error = RecordingError;
        return false;
    }
    // The credit lines of the span as its subtitle track; none when no line was on screen in it.
    const std::string captions = CaptionsText(ScreenLinesCues(end.machineTime), CaptionsForm::WebVtt, Clip.from, Clip.to);
    SetRecordingCaptions(captions.find("-->") != std::string::npos ? captions : std::string());
    if (!FinishRecording(FinishCutShort, Wrote, error)) {
        AbandonRecording();
        return false;
    }
    if (end.framesShown == 0) Wrote += ": the show ended at once, before its first picture";
    return true;
}

bool PlaceRecordingOutput(int, std::string& said) {
    if (!PlaceRecording(said)) return false;
    said = Wrote;
    return true;
}

void AbandonRecordingOutput(int) { AbandonRecording(); }
std::string RecordingFailure(int) { return RecordingError; }
}  // namespace

const OutputVerbs RecordingOutput = {OpenRecording, FinishRecordingOutput, PlaceRecordingOutput, AbandonRecordingOutput,
                                     RecordingFailure, true};

bool OpenRunOutputs(const HostOptions& options, std::string& error) {
    InstallStopSignals();
    SetOutputsCutShort(FinishCutShort);
    Clip = ClipState{};
    Clip.from = options.recordFromCycles > 0 ? static_cast<uint64_t>(options.recordFromCycles) : 0;
    if (options.recordToCycles >= 0) Clip.to = static_cast<uint64_t>(options.recordToCycles);
    Clip.fps = options.recordFps != 0 ? options.recordFps : options.fps == 0 ? ModeRefreshHz : options.fps;
    HandSoundToRecording(false);
    WatchScreenLines(nullptr);
    Setup = RecordingSetup{};
    Setup.fps = Clip.fps;
    const ScaledSize size = ScaledPictureSize(320, RecordingScale);
    Setup.scale = RecordingScale;
    Setup.width = options.recordWidth != 0 ? options.recordWidth : size.width;
    Setup.height = options.recordHeight != 0 ? options.recordHeight : size.height;
    Setup.sized = options.recordWidth != 0;
    Setup.sampleRate = FmSampleRate;
    Setup.quality = options.recordQuality;
    Setup.clip = Clip.from != 0 || Clip.to != UINT64_MAX;
    SetCaptionsSpan(Clip.from, Clip.to);
    Live.clear();
    for (const NamedOutput& named : OutputPaths(options)) {
        const int slot = named.verbs->open({named.path, named.frame}, error);
        if (slot < 0) {
            AbandonRunOutputs();
            return false;
        }
        Live.push_back({named.verbs, slot});
    }
    return true;
}

void AbandonRunOutputs() {
    for (const LiveOutput& output : Live) output.verbs->abandon(output.slot);
    Live.clear();
}

std::string FailedOutput() {
    for (const LiveOutput& output : Live)
        if (std::string failure = output.verbs->failure(output.slot); !failure.empty()) return failure;
    return {};
}

uint64_t NextVideoFrameTime() { return Clip.started ? VideoFrameStart(RecordedFrames() + 2) : Clip.from; }

void RecordingFramePresented() {
    if (!Recording()) return;
    if (MachineClock() <= VideoFrameStart(RecordedFrames() + 1)) {
        CopyDisplay(Clip.onScreen);
        Clip.onScreenValid = true;
    } else {
        CopyDisplay(Clip.afterIt);
        Clip.afterItValid = true;
    }
}

std::string ClipNeverBegan() {
    if (!Recording() || Clip.started) return {};
    // Seconds to the millisecond, without the trailing zeros: "20", "2.5".
    auto seconds = [](uint64_t cycles) {
        const uint64_t ms = (cycles * 1000 + PitHz / 2) / PitHz;
        std::string text = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        return text;
    };
    return MessageStart() + "the run ended at " + seconds(MachineClock()) + " s, before --record-from " + seconds(Clip.from) +
           "; nothing recorded";
}

// The frames up to the end, then the final screen held with the chip's own fade.
void RecordFinalFrames(bool holdFinalScreen) {
    if (!Recording() || !RecordingError.empty() || !Clip.started) return;
    bool ok = true;
    std::string error;
    const uint64_t end = MachineClock();
    // A clip's last frame is the last to start before its end; the show's, the one on screen at its end.
    auto more = [](uint64_t until) { return Clip.to <= until ? VideoFrameStart(RecordedFrames() + 1) < Clip.to : VideoFrameStart(RecordedFrames() + 1) <= until; };
    while (ok && !FinishCutShort() && more(end)) ok = RecordFrameAt(NextVideoFrameTime(), true, error);
    const uint64_t hold = std::min(end + FinalScreenSeconds * PitHz, Clip.to);
    const bool held = holdFinalScreen && Vga.mode == DisplayMode::Text && Clip.to > end;
    // Frame n is due at its span's end (rounded down): the last one due by the hold's end.
    if (held) ProgressExpect(std::max(RecordedFrames(), ((hold - Clip.from + 1) * Clip.fps - 1) / PitHz));
    while (ok && held && !FinishCutShort() && NextVideoFrameTime() <= hold) ok = RecordFrameAt(NextVideoFrameTime(), false, error);
    if (!ok) RecordingError = error;
}

void RecordDueFrames() {
    if (Recording() && RecordingError.empty() && !Clip.started && MachineClock() >= Clip.from) StartClip();
    if (Clip.started && MachineClock() >= Clip.to) FinishRun(ExitDone, RunEnd::Stopped);
    while (Recording() && RecordingError.empty() && MachineClock() >= NextVideoFrameTime()) {
        std::string error;
        // The run answers the failure at its next pace point, as any output's.
        if (!RecordFrameAt(NextVideoFrameTime(), true, error)) {
            RecordingError = error;
            AbandonRecording();
        }
    }
}

bool FinishRunOutputs(bool runFailed, void (*say)(const std::string& line)) {
    OutputEnd end;
    end.machineTime = MachineClock();
    end.framesShown = Vga.framesPresented;
    end.textMode = Vga.mode == DisplayMode::Text;
    end.textCells = TextConsole.cells;
    end.runCutShort = runFailed;
    end.lastPicture = Run.host.snapshot;
    bool ok = true;
    // What waits on another process comes last: a second signal there leaves the others placed.
    for (const bool waits : {false, true})
        for (const LiveOutput& output : Live) {
            if (output.verbs->waitsOnAnother != waits) continue;
            std::string line;
            bool made = output.verbs->finish(output.slot, end, line);
            // A second signal drops what is not whole, without a word for each.
            if (!made && FinishCutShort()) line.clear();
            // No end comes between the name and its line (a third signal waits for both).
            HoldStopSignals(true);
            if (made) {
                line.clear();
                made = output.verbs->place(output.slot, line);
            }
            if (!made) output.verbs->abandon(output.slot);
            if (!line.empty()) say(line);
            HoldStopSignals(false);
            ok = ok && made;
        }
    Live.clear();
    return ok;
}
