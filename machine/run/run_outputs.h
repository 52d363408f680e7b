// The files a run writes, as one list that the run walks with the verbs every
// output has (output_file.h): each output is opened at the start (so a name
// that cannot be written is refused before anything runs), fed as the run
// goes, and at its end made whole and named, each on its own: one that cannot
// be made is not named and says why, and the others are.
#pragma once

#include <string>

#include "machine/outputs/output_file.h"
#include "machine/recording/recording.h"
#include "machine/run/host_options.h"

// What the options ask of a recording, without the run's progress and cut-short hooks.
RecordingRequest RecordingRequestOf(const HostOptions& options);
// Opens every output the options name; false with a line for stderr, and nothing left behind.
bool OpenRunOutputs(const HostOptions& options, std::string& error);
// A run that cannot start: every output dropped, no earlier file of its name touched.
void AbandonRunOutputs();
// The first output that failed while the run went: its line, or empty.
std::string FailedOutput();
// Makes every output whole and names it, each on its own, saying its "wrote"
// line or why it could not be made; false when any could not. A run that
// failed on the way (`runFailed`) has said its cause: what it never reached
// is not said again.
bool FinishRunOutputs(bool runFailed, void (*say)(const std::string& line));
