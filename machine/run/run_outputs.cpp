/*
 * Carries a run's output files from opening to their final names through one list, Live.
 * OpenRunOutputs passes on the recording's settings and the captions' span, then opens each path
 * the options name and keeps its verbs beside the slot it got. FailedOutput asks those slots for
 * trouble while the run goes. FinishRunOutputs or AbandonRunOutputs then empties the list, so a
 * later call of either finds nothing to do.
 */
#include "machine/run/run_outputs.h"

#include <vector>

#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/outputs/captions_file.h"
#include "machine/recording/recording.h"
#include "machine/recording/recording_forms.h"
#include "machine/recording/recording_span.h"
#include "machine/run/progress.h"
#include "machine/run/run_state.h"
#include "machine/run/stopping.h"

namespace {
// The outputs this run has, in the option table's order.
struct LiveOutput {
    const OutputVerbs* verbs;
    // What open returned, zero or above; every later verb is handed it to find its output again.
    int slot;
};
std::vector<LiveOutput> Live;
}  // namespace

RecordingRequest RecordingRequestOf(const HostOptions& options) {
    RecordingRequest request;
    request.path = options.recordPath;
    request.quality = options.recordQuality;
    request.fromCycles = options.recordFromCycles;
    request.toCycles = options.recordToCycles;
    request.recordFps = options.recordFps;
    request.runFps = options.fps;
    request.width = options.recordWidth;
    request.height = options.recordHeight;
    request.timerSeed = options.timerSeed;
    // Kept apart from the seed itself: StartMachine may fill timerSeed from the clock and leave
    // timerSeedGiven false.
    request.seedGiven = options.timerSeedGiven;
    return request;
}

bool OpenRunOutputs(const HostOptions& options, std::string& error) {
    InstallStopSignals();
    SetOutputsCutShort(FinishCutShort);
    WatchScreenLines(nullptr);
    // The settings and the span go ahead of the opens, since an open is passed just a path and a
    // frame.
    RecordingRequest request = RecordingRequestOf(options);
    request.progress = ProgressFrame;
    request.expect = ProgressExpect;
    request.cutShort = FinishCutShort;
    SetRecordingRequest(request);
    // A captions file holds the recording's span.
    const RecordingSpan span = SpanOf(request.fromCycles, request.toCycles, ModeRefreshHz);
    SetCaptionsSpan(span.from, span.to);
    Live.clear();
    for (const NamedOutput& named : OutputPaths(options)) {
        const int slot = named.verbs->open({named.path, named.frame}, error);
        if (slot < 0) {
            // The output that failed never joined Live, so this drops those opened before it: if
            // the third refuses, the first two.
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
            // With outputs A, B and C where only A waits, the first pass finishes B and C, the
            // second A.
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
            // Reached when finish failed or when place did; the loop goes on, so later outputs
            // still get their names.
            if (!made) output.verbs->abandon(output.slot);
            if (!line.empty()) say(line);
            HoldStopSignals(false);
            ok = ok && made;
        }
    Live.clear();
    return ok;
}
