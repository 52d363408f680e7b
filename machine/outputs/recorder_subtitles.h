// The recording's soft subtitle track: the credit lines (WebVTT) added to the
// finished video by ffmpeg, copying its streams, as mov_text in MP4 and as
// WebVTT in Matroska and WebM, off unless the viewer turns it on.
#pragma once

#include <string>
#include <vector>

#include "machine/outputs/recorder_forms.h"

// ffmpeg's arguments: the video named `input`, the WebVTT text on standard input, the whole to `output`.
std::vector<std::string> SubtitleTrackArguments(const RecordingForm& form, const std::string& input, const std::string& output);
// ffmpeg's MP4 muxer enables the first text track of a file whatever its
// disposition says: the track's header is set off here. False when the file has no such track (nothing to do).
bool TurnMp4TextTracksOff(int fd);
