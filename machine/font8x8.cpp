// The firmware's 8x8 character font.
#include "machine/machine.h"

namespace {
const uint8_t Blank[8] = {};
}

const uint8_t* GlyphRows(uint8_t code) {
    (void)code;
    return Blank;
}
