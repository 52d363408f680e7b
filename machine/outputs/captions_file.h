// The credit lines as captions: WebVTT (.vtt, and a name without an ending)
// or SubRip (.srt), a cue for each set of lines that stood on screen together,
// times to the nearest millisecond from the start of what was recorded. The
// cues are known only at the end of the run, so the file is written whole then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/outputs/output_file.h"
#include "machine/pc/screen_lines.h"

enum class CaptionsForm : uint8_t { WebVtt, SubRip };

// The form a file name asks for.
CaptionsForm CaptionsFormOf(const std::string& path);
// The cues as a file of that form, each cut to [from, to) and its times counted from `from`.
std::string CaptionsText(const std::vector<ScreenLinesCue>& cues, CaptionsForm form, uint64_t from, uint64_t to);

// The span the file's cues are cut to and counted from (a recording's), set before the finish: the whole run by default.
void SetCaptionsSpan(uint64_t from, uint64_t to);

int OpenCaptions(const OutputRequest& request, std::string& error);
bool FinishCaptions(int slot, const OutputEnd& end, std::string& error);  // the cues seen to the end, written whole
bool PlaceCaptions(int slot, std::string& said);
void AbandonCaptions(int slot);
std::string CaptionsFailure(int slot);
extern const OutputVerbs CaptionsOutput;
