#include "machine/run/run_outputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "machine/monitor/display.h"
#include "machine/monitor/text_render.h"
#include "machine/outputs/captions_file.h"
#include "machine/outputs/dro_file.h"
#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/png_file.h"
#include "machine/outputs/recorder.h"
#include "machine/outputs/text_memory.h"
#include "machine/outputs/trace_file.h"
#include "machine/outputs/wav_file.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/run/progress.h"
#include "machine/run/run_state.h"
#include "machine/run/sound.h"
#include "machine/run/stopping.h"

namespace {
constexpr uint32_t RecordingScale = 3;      // 960x720, three times the mode in 4:3
constexpr uint64_t FinalScreenSeconds = 3;  // a recording holds the final screen this long

// The display as the recording last showed it: a frame is drawn anew only when it changed.
struct RecordingFrame {
    DisplayCopy display;
    bool textBlink = false;
    bool valid = false;
};
RecordingFrame Frame;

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
// The recording's last frames and its end: whether they went well, the line
// naming the video, and the stop asked before the finish (a later one cuts it short).
bool FinalFramesRecorded = true;
std::string FinalFramesError;
std::string Wrote;
bool Placed = false;
std::optional<ExitCode> StopBeforeTheFinish;

bool StopInTheFinish() { return StopCodeAsked() != StopBeforeTheFinish; }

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

const std::string& NoFailure() {
    static const std::string none;
    return none;
}

// --- Each output's verbs ---------------------------------------------------

bool OpenRecording(const std::string& path, const HostOptions& options, std::string& error) {
    // ffmpeg finds out only at its end that a name cannot be written: the place is tried first.
    OutputFile probe;
    const bool placeable = OpenOutput(probe, path);
    if (!placeable) error = probe.error;
    AbandonOutput(probe);
    if (!placeable) return false;
    Clip = ClipState{};
    Clip.from = options.recordFromCycles > 0 ? static_cast<uint64_t>(options.recordFromCycles) : 0;
    if (options.recordToCycles >= 0) Clip.to = static_cast<uint64_t>(options.recordToCycles);
    Clip.fps = options.recordFps != 0 ? options.recordFps : options.fps == 0 ? ModeRefreshHz : options.fps;
    RecordingSetup setup;
    setup.path = path;
    setup.fps = Clip.fps;
    const ScaledSize size = ScaledPictureSize(320, RecordingScale);
    setup.scale = RecordingScale;
    setup.width = options.recordWidth != 0 ? options.recordWidth : size.width;
    setup.height = options.recordHeight != 0 ? options.recordHeight : size.height;
    setup.sized = options.recordWidth != 0;
    setup.sampleRate = FmSampleRate;
    setup.quality = options.recordQuality;
    setup.clip = Clip.from != 0 || Clip.to != UINT64_MAX;
    if (!StartRecording(setup, error)) return false;
    HandSoundToRecording(Clip.from == 0);
    Clip.started = Clip.from == 0;
    return true;
}

// ffmpeg finishes the file; a stop asked while it does cuts the wait short.
bool FinishRecordingOutput(RunEnd, std::string& error) {
    if (!Recording()) return true;
    // The credit lines of the span as its subtitle track; none when no line was on screen in it.
    const std::string captions = CaptionsText(ScreenLinesCues(MachineClock()), CaptionsForm::WebVtt, Clip.from, Clip.to);
    SetRecordingCaptions(captions.find("-->") != std::string::npos ? captions : std::string());
    const bool ok = FinalFramesRecorded ? FinishRecording(StopInTheFinish, Wrote, error) : (error = FinalFramesError, false);
    if (!ok) AbandonRecording();
    if (ok && Vga.framesPresented == 0) Wrote += ": the show ended at once, before its first picture";
    return ok;
}

bool PlaceRecordingOutput(std::string& error) {
    Placed = PlaceRecording(error);
    return Placed;
}

bool OpenPicture(const std::string& path, const HostOptions&, std::string& error) { return HoldPicture(path, error); }

// The last frame's picture, and a word for every frame that never came.
bool FinishPictures(RunEnd, std::string& error) {
    bool ok = true;
    for (const auto& request : Run.options.snapshots) {
        std::string failure;
        if (request.frame == 0 && !Run.host.snapshot(request.path, failure)) {
            if (ok) error = failure;
            ok = false;
        }
        if (request.frame > Vga.framesPresented) {
            if (ok)
                error = MessageStart() + "the run ended at frame " + std::to_string(Vga.framesPresented) + " and never showed frame " +
                        std::to_string(request.frame) + " for " + Shown(request.path);
            ok = false;
        }
    }
    return ok;
}

bool OpenTextMemoryOutput(const std::string& path, const HostOptions&, std::string& error) { return OpenTextMemory(path, error); }

bool FinishTextMemory(RunEnd, std::string& error) {
    if (!TextMemoryOpen()) return true;
    if (Vga.mode == DisplayMode::Text) return WriteTextMemory(TextConsole.cells, error);
    error = MessageStart() + "the run ended in graphics mode; no text memory for " + Shown(TextMemoryPath());
    return false;
}

bool OpenWav(const std::string& path, const HostOptions&, std::string& error) { return OpenWavFile(path, error); }

bool FinishWav(RunEnd, std::string& error) {
    StreamSound(MachineClock());
    return FinishWavFile(error);
}

bool OpenDro(const std::string& path, const HostOptions&, std::string& error) { return OpenDroFile(path, error); }
bool FinishDro(RunEnd, std::string& error) { return FinishDroFile(MachineClock(), error); }

bool OpenCaptions(const std::string& path, const HostOptions&, std::string& error) { return OpenCaptionsFile(path, error); }

// The cues of the recording's span, or of the whole run.
bool FinishCaptions(RunEnd, std::string& error) {
    if (!CaptionsFileOpen()) return true;
    return WriteCaptionsFile(ScreenLinesCues(MachineClock()), Clip.from, Clip.to, error);
}

bool OpenTrace(const std::string& path, const HostOptions&, std::string& error) { return TraceOpen(path, error); }
bool FinishTrace(RunEnd, std::string& error) { return TraceClose(error); }

struct RunOutput {
    const char* option;
    bool (*open)(const std::string& path, const HostOptions& options, std::string& error);
    bool (*finish)(RunEnd why, std::string& error);   // whole under its scratch name
    bool (*place)(std::string& error);                // given its name
    void (*abandon)();
    const std::string& (*failure)();                  // a write that failed on the way, or empty
};

// In the order they finish: the recording's last frames carry the WAV's last samples.
const RunOutput Outputs[] = {
    {"--record", OpenRecording, FinishRecordingOutput, PlaceRecordingOutput, AbandonRecording, NoFailure},
    {"--snapshot", OpenPicture, FinishPictures, PlacePictures, AbandonPictures, NoFailure},
    {"--text-memory", OpenTextMemoryOutput, FinishTextMemory, PlaceTextMemory, AbandonTextMemory, NoFailure},
    {"--wav", OpenWav, FinishWav, PlaceWavFile, AbandonWavFile, WavError},
    {"--dro", OpenDro, FinishDro, PlaceDroFile, AbandonDroFile, DroError},
    {"--trace", OpenTrace, FinishTrace, PlaceTrace, AbandonTrace, TraceError},
    {"--captions", OpenCaptions, FinishCaptions, PlaceCaptionsFile, AbandonCaptionsFile, NoFailure},
};

const RunOutput* OutputFor(const char* option) {
    for (const RunOutput& output : Outputs)
        if (std::strcmp(output.option, option) == 0) return &output;
    return nullptr;
}
}  // namespace

bool OpenRunOutputs(const HostOptions& options, std::string& error) {
    InstallStopSignals();
    Clip = ClipState{};
    HandSoundToRecording(false);
    WatchScreenLines(nullptr);
    for (const NamedOutput& named : OutputPaths(options)) {
        const RunOutput* output = OutputFor(named.option);
        if (output != nullptr && !output->open(named.path, options, error)) {
            AbandonRunOutputs();
            return false;
        }
    }
    return true;
}

void AbandonRunOutputs() {
    for (const RunOutput& output : Outputs) output.abandon();
}

std::string FailedOutput() {
    for (const RunOutput* output : {OutputFor("--trace"), OutputFor("--wav"), OutputFor("--dro")})
        if (!output->failure().empty()) return output->failure();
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
    char line[128];
    std::snprintf(line, sizeof line, "the run ended at %.1f s, before --record-from %.3g; nothing recorded",
                  static_cast<double>(MachineClock()) / PitHz, static_cast<double>(Clip.from) / PitHz);
    return MessageStart() + line;
}

// The frames up to the end, then the final screen held with the chip's own fade.
void RecordFinalFrames(RunEnd why) {
    StopBeforeTheFinish = StopCodeAsked();
    if (!Recording() || !Clip.started) return;
    bool ok = true;
    std::string error;
    const uint64_t end = MachineClock();
    // A clip's last frame is the last to start before its end; the show's, the one on screen at its end.
    auto more = [](uint64_t until) { return Clip.to <= until ? VideoFrameStart(RecordedFrames() + 1) < Clip.to : VideoFrameStart(RecordedFrames() + 1) <= until; };
    while (ok && more(end)) ok = RecordFrameAt(NextVideoFrameTime(), true, error);
    const uint64_t hold = end + FinalScreenSeconds * PitHz;
    const bool held = why == RunEnd::ShowExit && Vga.mode == DisplayMode::Text && Clip.to > end;
    // Frame n is due at its span's end (rounded down): the last one due by the hold's end.
    if (held) ProgressExpect(std::max(RecordedFrames(), ((std::min(hold, Clip.to) - Clip.from + 1) * Clip.fps - 1) / PitHz));
    while (ok && held && NextVideoFrameTime() <= std::min(hold, Clip.to)) ok = RecordFrameAt(NextVideoFrameTime(), false, error);
    FinalFramesRecorded = ok;
    FinalFramesError = error;
}

std::string RecordingWrote() { return Placed ? Wrote : std::string(); }

void RecordDueFrames() {
    if (Recording() && !Clip.started && MachineClock() >= Clip.from) StartClip();
    if (Clip.started && MachineClock() >= Clip.to) FinishRun(ExitDone, RunEnd::Stopped);
    while (Recording() && MachineClock() >= NextVideoFrameTime()) {
        std::string error;
        if (!RecordFrameAt(NextVideoFrameTime(), true, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            AbandonRecording();
            FinishRun(ExitFailed, RunEnd::Failed);
        }
    }
}

bool FinishRunOutputs(RunEnd why, std::vector<std::string>& lines) {
    // A run that failed on the way (its line already said) replaces nothing either.
    bool ok = why != RunEnd::Failed;
    for (const RunOutput& output : Outputs) {
        std::string error;
        if (!output.finish(why, error)) {
            if (!error.empty()) lines.push_back(error);
            ok = false;
        }
    }
    if (!ok) {
        AbandonRunOutputs();
        return false;
    }
    // Renames, which do not fail once every file is whole: a second signal waits for them.
    HoldSecondSignal(true);
    for (const RunOutput& output : Outputs) {
        std::string error;
        if (!output.place(error)) {
            lines.push_back(error);
            ok = false;
        }
    }
    HoldSecondSignal(false);
    return ok;
}
