// The credit lines as captions: WebVTT (.vtt, and a name without an ending)
// or SubRip (.srt), a cue for each set of lines that stood on screen together,
// times to the nearest millisecond from the start of what was recorded. The
// cues are known only at the end of the run, so the file is written whole then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc/screen_lines.h"

enum class CaptionsForm : uint8_t { WebVtt, SubRip };

// The form a file name asks for.
CaptionsForm CaptionsFormOf(const std::string& path);
// The cues as a file of that form, each cut to [from, to) and its times counted from `from`.
std::string CaptionsText(const std::vector<ScreenLinesCue>& cues, CaptionsForm form, uint64_t from, uint64_t to);

bool OpenCaptionsFile(const std::string& path, std::string& error);
bool CaptionsFileOpen();
// The cues written, the file whole under its scratch name; false with a line for stderr.
bool WriteCaptionsFile(const std::vector<ScreenLinesCue>& cues, uint64_t from, uint64_t to, std::string& error);
bool PlaceCaptionsFile(std::string& error);
void AbandonCaptionsFile();
