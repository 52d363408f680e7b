// The machine's start: the host options, the run's outputs, the run, then the
// host that shows it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/outputs/message_name.h"
#include "machine/pc/pc_core.h"
#include "machine/platform/folder_entries.h"
#include "machine/platform/standard_files.h"
#include "machine/platform/system_arguments.h"
#include "machine/recording/recording_plan.h"
#include "machine/run/data_folder.h"
#include "machine/run/host_options.h"
#include "machine/run/progress.h"
#include "machine/run/run.h"
#include "machine/run/run_outputs.h"
#include "machine/window/saver_arguments.h"
#include "machine/window/window_host.h"
#include "project_facts.h"

namespace {

// Where the machine may find its song (project_facts.h): the current folder's,
// then the data folder's (any case); no output may take its place.
std::vector<std::string> SongNames(const std::string& dataFolder) {
    std::vector<std::string> names = {FindFileIgnoringCase(SongFileName)};
    if (dataFolder.empty()) return names;
    names.push_back(dataFolder + "/" + SongFileName);
    for (const std::string& entry : FolderEntries(dataFolder))
        if (EqualIgnoringCase(entry, SongFileName)) names.push_back(dataFolder + "/" + entry);
    return names;
}
}  // namespace

void StartMachine(int argc, char** argv) {
    PrepareStandardFiles();
    NameMessages(argc > 0 ? argv[0] : nullptr);
    TakeSystemArguments(argc, argv);
    HostOptions options;
    std::string message;
    const HostOptionsResult read = StartedAsScreenSaver() ? ReadSaverArguments(argc, argv, options, message)
                                                          : ParseHostOptions(argc, argv, options, message);
    switch (read) {
        case HostOptionsResult::Done:
            std::printf("%s\n", message.c_str());
            std::exit(ExitDone.value);
        case HostOptionsResult::Error:
            std::fprintf(stderr, "%s\n", message.c_str());
            std::exit(ExitRefused.value);
        case HostOptionsResult::Run: break;
    }
    options.dataFolder = InstalledDataFolder();
    // The song's names are looked for only when an output could take one: a run
    // that writes nothing touches no song before the program's own open.
    const std::vector<std::string> songs = OutputPaths(options).empty() ? std::vector<std::string>{} : SongNames(options.dataFolder);
    if (!CheckOutputPaths(options, songs, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::exit(ExitRefused.value);
    }
    const bool recording = !options.recordPath.empty();
    if ((!options.headless || recording) && !options.timerSeedGiven) {
        // A real machine is switched on at no particular moment of its timer;
        // a recording looks like the show the window would have shown.
        options.timerSeed = static_cast<uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() >> 10);
    }
    const RecordingRequest request = RecordingRequestOf(options);
    const bool scripted = !options.keyAt.empty() || !options.keyAtCycles.empty() || options.shiftAtCycles >= 0 ||
                          options.rightShiftAtCycles >= 0 || options.frames != 0;
    const WholeShowPlan plan = PlanWholeShow(request, scripted);
    if (!plan.refusal.empty()) {
        std::fprintf(stderr, "%s\n", plan.refusal.c_str());
        std::exit(ExitRefused.value);
    }
    if (plan.whole) {
        options.keyAt.push_back(plan.keyAtFrame);
        options.shiftAtCycles = plan.shiftAtCycles;
    }
    const uint64_t wholeShowFrames = plan.frames;
    if (!OpenRunOutputs(options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::exit(ExitFailed.value);
    }
    // A headless run with nothing to end it would seem to hang: it says how it ends.
    const bool endsItself = options.frames != 0 || recording ||
                            ((!options.keyAt.empty() || !options.keyAtCycles.empty()) &&
                             (options.shiftAtCycles >= 0 || options.rightShiftAtCycles >= 0));
    // Said once the program has its song: one that ends before (at its gate, or without a song) does not run on.
    if (options.headless && !endsItself)
        SayAtTheSongsOpen(MessageStart() + "no window: the show runs until Ctrl+C (--frames N ends it after N frames)");
    if (options.headless) {
        StartRun(options, HeadlessHost);
        ProgressStart(options.frames != 0 ? options.frames : wholeShowFrames);
        return;
    }
    if (!StartWindowHost(options, message)) {
        // Nothing has run: the files of an earlier run stay as they were.
        AbandonRunOutputs();
        std::fprintf(stderr, "%s\n", message.c_str());
        std::exit(ExitFailed.value);
    }
}
