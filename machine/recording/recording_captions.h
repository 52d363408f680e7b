// The recording's captions track: the credit lines as they stood on screen,
// each from the frame its newest line landed on (ReadableCues), written into
// the file as soon as its lines leave (the muxer holds the picture and the
// sound until then), cut to the recording's span and timed from its start.
#pragma once

#include <cstdint>
#include <string>

#include "machine/recording/recording_span.h"

void StartCaptions(const RecordingSpan& span);
// The cues ended by machine time `now`; at the end (`last`) the one still on screen too.
bool SendCaptionsUpTo(uint64_t now, bool last, std::string& error);
