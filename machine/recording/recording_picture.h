// A recording's picture of the display: the encoder's 4:2:0 planes, scaled as
// every picture of the program is; or for a GIF the machine's own colours, each
// dot an index into the frame's palette of 256, with nothing to search.
#pragma once

#include "machine/monitor/display.h"
#include "machine/recording/recording_encoder.h"
#include "machine/recording/recording_forms.h"

// The display at machine time `time` (the text's blink phase).
void DrawRecordingPicture(const DisplayCopy& display, uint64_t time, ScaledSize size, const RecordingForm& form, EncoderPicture& picture);
