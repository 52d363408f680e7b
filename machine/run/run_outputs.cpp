#include "machine/run/run_outputs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/monitor/text_render.h"
#include "machine/outputs/recorder.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/run/progress.h"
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

// One video frame covers [t - 1/fps, t): the display and the samples up to t.
bool RecordFrameAt(uint64_t time, bool toWav, std::string& error) {
    const std::vector<int16_t>& samples = RenderSoundTo(time, toWav);
    const bool same = Vga.mode == DisplayMode::Text && Frame.valid && Frame.display.mode == DisplayMode::Text &&
                      Frame.textBlink == TextBlinkShown(time) &&
                      std::memcmp(Frame.display.cells, TextConsole.cells, sizeof Frame.display.cells) == 0;
    if (!same) {
        CopyDisplay(Frame.display);
        Frame.textBlink = TextBlinkShown(time);
        Frame.valid = true;
    }
    ProgressFrame(RecordedFrames() + 1, time);
    return RecordFrame(Frame.display, time, !same, samples.data(), samples.size(), error);
}

// --- The recording's verbs, over the recorder's own -------------------------

int OpenRecording(const OutputRequest& request, std::string& error) {
    RecordingError.clear();
    Wrote.clear();
    Frame = RecordingFrame{};
    Setup.path = request.path;
    return StartRecording(Setup, error) ? 0 : -1;
}

// ffmpeg finishes the file; a second signal cuts the wait short.
bool FinishRecordingOutput(int, const OutputEnd& end, std::string& error) {
    if (!RecordingError.empty()) {
        // Nothing waits for an encoder whose file is dropped.
        AbandonRecording();
        error = RecordingError;
        return false;
    }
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
    Setup = RecordingSetup{};
    Setup.fps = options.fps == 0 ? ModeRefreshHz : options.fps;
    const ScaledSize size = ScaledPictureSize(320, RecordingScale);
    Setup.scale = RecordingScale;
    Setup.width = size.width;
    Setup.height = size.height;
    Setup.sampleRate = FmSampleRate;
    Setup.quality = options.recordQuality;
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

uint64_t NextVideoFrameTime() { return (RecordedFrames() + 1) * PitHz / Run.fps; }

// The frames up to the end, then the final screen held with the chip's own fade.
void RecordFinalFrames(bool holdFinalScreen) {
    if (!Recording() || !RecordingError.empty()) return;
    bool ok = true;
    std::string error;
    const uint64_t end = MachineClock();
    while (ok && !FinishCutShort() && RecordedFrames() * PitHz / Run.fps <= end) ok = RecordFrameAt(NextVideoFrameTime(), true, error);
    const uint64_t hold = end + FinalScreenSeconds * PitHz;
    const bool held = holdFinalScreen && Vga.mode == DisplayMode::Text;
    // Frame n is due at n * PitHz / fps (rounded down): the last one due by the hold's end.
    if (held) ProgressExpect(std::max(RecordedFrames(), ((hold + 1) * Run.fps - 1) / PitHz));
    while (ok && held && !FinishCutShort() && NextVideoFrameTime() <= hold) ok = RecordFrameAt(NextVideoFrameTime(), false, error);
    if (!ok) RecordingError = error;
}

void RecordDueFrames() {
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
