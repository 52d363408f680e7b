// The one way out of a run: every end, clean or not, finishes every file the
// run writes and then lets the host end the process with the code.
#include "machine/run/finish.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/terminal_print.h"
#include "machine/pc/pc_core.h"
#include "machine/platform/descriptors.h"
#include "machine/recording/recording.h"
#include "machine/run/data_folder.h"
#include "machine/run/progress.h"
#include "machine/run/run_outputs.h"
#include "machine/run/run_state.h"
#include "machine/run/say_once.h"
#include "machine/run/sound.h"
#include "machine/run/stopping.h"

void EndIfAsked() {
    if (Run.finishing) return;
    if (const std::string failed = FailedOutput(); !failed.empty()) {
        SayOnce(failed);
        FinishRun(ExitFailed, RunEnd::Failed);
    }
    if (const std::optional<ExitCode> code = StopCodeAsked()) FinishRun(*code, RunEnd::Stopped);
}

void FinishRun(ExitCode code, RunEnd why) {
    if (Run.finishing) std::_Exit(ExitFailed.value);  // nothing in the finish comes back here
    Run.finishing = true;
    // The sound up to the end, for the WAV and the recording alike; nothing after it goes to the WAV.
    StreamSound(MachineClock());
    // The recording's last frames while the progress bar still counts them.
    RecordFinalFrames(why == RunEnd::ShowExit, MachineClock());
    ProgressEnd();
    // A span the run never reached is refused as a bad option is: nothing written.
    // A run that failed on the way has said its cause: that is the one line.
    if (const std::string never = ClipNeverBegan(why == RunEnd::ShowExit, MachineClock());
        !never.empty() && !StopCodeAsked() && why != RunEnd::Failed) {
        AbandonRunOutputs();
        SayOnce(never);
        Run.host.exit(ExitRefused);
        std::_Exit(ExitRefused.value);
    }
    Run.host.frameShown();
    // What the program left on the text screen stays in view, as on the old
    // machine's screen; not into an output that is written to standard output.
    if (Vga.mode == DisplayMode::Text && !OutputWritesTo(1))
        PrintTextScreen(stdout, TextConsole.cells, TextConsole.rowsWritten, IsTerminal(1));
    std::fflush(stdout);
    // The program says nothing of a file it could not open; the host tells where it looked.
    if (why == RunEnd::ShowExit) SayFailedOpen();
    // A host's failure (the X server gone) asks for a stop with 1, its line said: the first cause, as a failed output's.
    const bool cutByFailure = why == RunEnd::Failed || (why == RunEnd::Stopped && code == ExitFailed);
    const bool failed = !FinishRunOutputs(cutByFailure, SayOnce) || why == RunEnd::Failed;
    // A run stopped by a signal keeps its 128 + n; any other that failed ends with 1.
    if (failed && (why != RunEnd::Stopped || code.value == 0)) code = ExitFailed;
    std::fflush(nullptr);
    // A signal before the files were done gives 128 + its number, whatever the end.
    if (const std::optional<ExitCode> stop = StopCodeAsked(); stop && IsSignalExit(*stop)) code = *stop;
    if (why == RunEnd::ShowExit && Vga.mode == DisplayMode::Text) Run.host.showEnded();
    // A key, the window closed or a signal while the last screen is in view ends
    // the wait with its code; a file that failed keeps the run's 1.
    const std::optional<ExitCode> stop = StopCodeAsked();
    if (why == RunEnd::ShowExit && !failed && stop) code = *stop;
    Run.host.exit(code);
    std::_Exit(code.value);
}
