// The one way out of a run: every end, clean or not, finishes every file the
// run writes and then lets the host end the process with the code.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/monitor/text_render.h"
#include "machine/outputs/dro_file.h"
#include "machine/outputs/recorder.h"
#include "machine/outputs/terminal_print.h"
#include "machine/outputs/text_memory.h"
#include "machine/outputs/trace_file.h"
#include "machine/outputs/wav_file.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/pc/trace.h"
#include "machine/run/progress.h"
#include "machine/run/run.h"
#include "machine/run/run_state.h"
#include "machine/run/sound.h"

namespace {
constexpr uint32_t RecordingScale = 3;      // 960x720, three times the mode in 4:3
constexpr uint64_t FinalScreenSeconds = 3;  // a recording holds the final screen this long

std::atomic<int> StopCode{-1};

void OnSignal(int signal) {
    int none = -1;
    StopCode.compare_exchange_strong(none, 128 + signal);
}

// The display as the recording last showed it: a frame is drawn anew only when it changed.
struct RecordingFrame {
    DisplayCopy display;
    bool textBlink = false;
    bool valid = false;
};
RecordingFrame Frame;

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
    return RecordFrame(Frame.display, time, !same, samples.data(), samples.size(), error);
}

uint64_t NextVideoFrameTime() { return (RecordedFrames() + 1) * PitHz / Run.fps; }

const char* OpenFailure(uint8_t code) {
    switch (code) {
        case 2: return "no such file";
        case 3: return "not a plain file name";
        case 4: return "too many open files";
        default: return "not a file that can be read";
    }
}

// Every line said in this run: a failure seen on the way is not said again when the finish meets it.
std::vector<std::string> Said;

void Say(const std::string& line) {
    if (std::find(Said.begin(), Said.end(), line) != Said.end()) return;
    Said.push_back(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The first failed output, if any: its line.
std::string FailedOutput() {
    if (!TraceError().empty()) return TraceError();
    if (!WavError().empty()) return WavError();
    if (!DroError().empty()) return DroError();
    return {};
}
}  // namespace

void RequestStop(int code) {
    int none = -1;
    StopCode.compare_exchange_strong(none, code);
}

bool StopRequested() { return StopCode.load() >= 0; }

void EndIfAsked() {
    if (Run.finishing) return;
    if (const std::string failed = FailedOutput(); !failed.empty()) {
        Say(failed);
        FinishRun(1, RunEnd::Failed);
    }
    if (const int code = StopCode.load(); code >= 0) FinishRun(static_cast<uint8_t>(code), RunEnd::Stopped);
}

void RecordDueFrames() {
    while (Recording() && MachineClock() >= NextVideoFrameTime()) {
        std::string error;
        if (!RecordFrameAt(NextVideoFrameTime(), true, error)) {
            Say(error);
            AbortRecording();
            FinishRun(1, RunEnd::Failed);
        }
    }
}

bool OpenRunOutputs(const HostOptions& options, std::string& error) {
    // Ctrl+C, a terminal that goes away or a polite kill: the run finishes its files first.
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    // A reader of standard output that has gone (`| head`) must not end the run
    // before its files are finished: the text screen's lines are then lost, nothing more.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    bool ok = options.tracePath.empty() || TraceOpen(options.tracePath, error);
    ok = ok && (options.wavPath.empty() || OpenWavFile(options.wavPath, error));
    ok = ok && (options.droPath.empty() || OpenDroFile(options.droPath, error));
    if (ok && !options.recordPath.empty()) {
        RecordingSetup setup;
        setup.path = options.recordPath;
        setup.fps = options.fps == 0 ? ModeRefreshHz : options.fps;
        const ScaledSize size = ScaledPictureSize(320, RecordingScale);
        setup.scale = RecordingScale;
        setup.width = size.width;
        setup.height = size.height;
        setup.sampleRate = FmSampleRate;
        ok = StartRecording(setup, error);
    }
    if (!ok) AbandonRunOutputs();
    return ok;
}

void AbandonRunOutputs() {
    AbandonTrace();
    AbandonWavFile();
    AbandonDroFile();
    AbortRecording();
}

void FinishRun(uint8_t code, RunEnd why) {
    if (Run.finishing) std::_Exit(1);  // nothing in the finish comes back here
    Run.finishing = true;
    ProgressEnd();
    Run.host.frameShown();
    std::vector<std::string> lines;
    bool failed = false;
    auto fail = [&](const std::string& line) {
        if (!line.empty()) lines.push_back(line);
        failed = true;
        if (why != RunEnd::Stopped || code == 0) code = 1;
    };
    for (const auto& request : Run.options.snapshots) {
        std::string error;
        if (request.frame == 0 && !Run.host.snapshot(request.path, error)) fail(error);
        if (request.frame > Vga.framesPresented)
            fail("intro: the run ended at frame " + std::to_string(Vga.framesPresented) + " and never showed frame " +
                 std::to_string(request.frame) + " for " + request.path);
    }
    if (!Run.options.textMemoryPath.empty()) {
        std::string error;
        if (Vga.mode != DisplayMode::Text)
            fail("intro: the run ended in graphics mode; no text memory for " + Run.options.textMemoryPath);
        else if (!WriteTextMemory(Run.options.textMemoryPath, TextConsole.cells, error))
            fail(error);
    }
    // What the program left on the text screen stays in view, as on the old machine's screen.
    if (Vga.mode == DisplayMode::Text) PrintTextScreen(stdout, TextConsole.cells, TextConsole.rowsWritten, isatty(STDOUT_FILENO) != 0);
    std::fflush(stdout);
    // The program says nothing of a file it could not open; the host tells where it looked.
    if (why == RunEnd::ShowExit && !Dos.failedOpen.empty()) {
        char* folder = realpath(".", nullptr);
        const std::string also = Dos.appendFolder.empty() ? "" : " or " + Dos.appendFolder;
        Say("intro: cannot open " + Dos.failedOpen + " in " + (folder ? folder : ".") + also + " (" +
            OpenFailure(Dos.failedOpenCode) + "); the program ended");
        std::free(folder);
    }
    if (Recording()) {
        std::string error;
        bool ok = true;
        // The frames up to the end, then the final screen held with the chip's own fade.
        const uint64_t end = MachineClock();
        while (ok && RecordedFrames() * PitHz / Run.fps <= end) ok = RecordFrameAt(NextVideoFrameTime(), true, error);
        const uint64_t hold = end + FinalScreenSeconds * PitHz;
        while (ok && why == RunEnd::ShowExit && Vga.mode == DisplayMode::Text && NextVideoFrameTime() <= hold)
            ok = RecordFrameAt(NextVideoFrameTime(), false, error);
        ok = ok && FinishRecording(error);
        if (!ok) {
            AbortRecording();
            fail(error);
        }
    } else {
        StreamSound(MachineClock());
    }
    std::string error;
    if (!FinishWavFile(error)) fail(error);
    if (error.clear(); !FinishDroFile(MachineClock(), error)) fail(error);
    if (error.clear(); !TraceClose(error)) fail(error);
    for (const std::string& line : lines) Say(line);
    std::fflush(nullptr);
    if (why == RunEnd::ShowExit && Vga.mode == DisplayMode::Text) Run.host.showEnded();
    // A close or a signal while the last screen is in view ends the wait with its
    // code; a file that failed before it keeps the run's 1.
    const int stop = StopCode.load();
    Run.host.exit(why == RunEnd::ShowExit && !failed && stop >= 0 ? static_cast<uint8_t>(stop) : code);
    std::_Exit(code);
}
