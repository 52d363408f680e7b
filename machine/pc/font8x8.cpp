// The firmware's 8x8 character font, for codes 0-127.
#include "machine/pc/fonts.h"
#include "machine/machine.h"
#include "machine/pc/screen_lines.h"

const uint8_t* GlyphRows(uint8_t code) {
    NoteGlyphLookup(code);
    return Font8x8[code & 0x7F];
}
