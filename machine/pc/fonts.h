// The machine's two fonts, converted from Debian console fonts at build time:
// the firmware's 8x8 graphics font and the 8x16 text-mode font. Bit 7 of a
// row byte is the leftmost pixel, top row first.
#pragma once

#include <cstdint>

extern const uint8_t Font8x8[128][8];
extern const uint8_t Font8x16[256][16];
