// The files a run writes, as one table that the run walks: each output is
// opened at the start (so a name that cannot be written is refused before
// anything runs), fed as the run goes, made whole at its end, and then every
// output gets its name, or, when any failed, none does and earlier files of
// their names stay as they were.
#pragma once

#include <string>
#include <vector>

#include "machine/run/host_options.h"
#include "machine/run/run.h"

// Opens every output the options name; false with a line for stderr, and nothing left behind.
bool OpenRunOutputs(const HostOptions& options, std::string& error);
// A run that cannot start, or that failed: every output dropped, no earlier file of its name touched.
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
// A recording's frames up to the end, then the final screen held, once the run has ended.
void RecordFinalFrames(RunEnd why);
// The line that names the recorded video, its frames and length, once it has its name; or empty.
std::string RecordingWrote();
// Makes every output whole, then names all of them, or, when any failed, none:
// false with the lines that say why.
bool FinishRunOutputs(RunEnd why, std::vector<std::string>& lines);
