// The recording's picture size: --record-size's, else three times the mode
// in 4:3 (960x720), a GIF's 320x240 (a clip for a chat or a page).
#pragma once

#include <cstdint>

#include "machine/monitor/picture_scale.h"
#include "machine/recording/recording_forms.h"

ScaledSize RecordingSize(const RecordingForm& form, uint32_t width, uint32_t height);
