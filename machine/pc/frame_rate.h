// The show's frames a second: --fps N, or for --fps 0 (as fast as the
// computer can) the mode's own 70, by which virtual time still counts frames.
#pragma once

#include <cstdint>

#include "machine/pc/pc_core.h"

constexpr uint32_t ShowFrameRate(uint32_t fps) { return fps == 0 ? ModeRefreshHz : fps; }
