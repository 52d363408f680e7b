// The files a run writes, as one list that the run walks with the verbs every
// output has (output_file.h): each output is opened at the start (so a name
// that cannot be written is refused before anything runs), fed as the run
// goes, and at its end made whole and named, each on its own: one that cannot
// be made is not named and says why, and the others are.
#pragma once

#include <string>

#include "machine/outputs/output_file.h"
#include "machine/run/host_options.h"

// The recording's verbs: the recorder (machine/outputs/recorder.h) with the run's frames and setup.
extern const OutputVerbs RecordingOutput;

// Opens every output the options name; false with a line for stderr, and nothing left behind.
bool OpenRunOutputs(const HostOptions& options, std::string& error);
// A run that cannot start: every output dropped, no earlier file of its name touched.
void AbandonRunOutputs();
// The first output that failed while the run went: its line, or empty.
std::string FailedOutput();
// The next video frame of a recording falls due at this machine time; records it when reached.
void RecordDueFrames();
uint64_t NextVideoFrameTime();
// A frame presented (before the run goes on): a recording keeps it for the video frame it falls in.
void RecordingFramePresented();
// The line for a run that ended before the recording's span began, or empty.
std::string ClipNeverBegan();
// A recording's frames up to the end, then, when the show ended itself in
// text mode, the final screen held; once the run has ended.
void RecordFinalFrames(bool holdFinalScreen);
// Makes every output whole and names it, each on its own, saying its "wrote"
// line or why it could not be made; false when any could not. A run that
// failed on the way (`runFailed`) has said its cause: what it never reached
// is not said again.
bool FinishRunOutputs(bool runFailed, void (*say)(const std::string& line));
