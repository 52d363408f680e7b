// The text screen's cells turned into dots the way a VGA's attribute
// controller does it.
#include "machine/monitor/text_render.h"

#include "machine/pc/fonts.h"
#include "machine/pc/pc_core.h"

namespace {
// The VGA's default text palette: 0-7 at two thirds, 8-15 brighter, brown for 6.
constexpr uint8_t TextPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr uint32_t BlinkFrames = 16;

}  // namespace

// Only the low four bits count, so the index stays inside the table for any byte.
void TextColourRgb(uint8_t colour, uint8_t* rgb) {
    for (int c = 0; c < 3; ++c) rgb[c] = TextPalette[colour & 15][c];
}

uint16_t CellDotRow(uint8_t code, uint8_t fontBits) {
    const bool lineGraphics = code >= 0xC0 && code <= 0xDF;
    // The font byte moves up one bit and bit 0 becomes the ninth dot: font bits 01h give 003h for
    // code C4h, so lines join across cells, but 002h for code 41h.
    return static_cast<uint16_t>((fontBits << 1) | (lineGraphics ? (fontBits & 1) : 0));
}

bool TextBlinkShown(uint64_t time) {
    // Multiplying first keeps the part of a second that dividing first would drop. Frames 0 to 15
    // show the characters, 16 to 31 hide them.
    const uint64_t frame = time * ModeRefreshHz / PitHz;
    return (frame / BlinkFrames) % 2 == 0;
}


void TextCellsToRgb(const uint16_t (&cells)[TextRows][TextColumns], uint64_t time, uint8_t* rgb) {
    TextCellRowsToRgb(cells, time, 0, TextRows, rgb);
}

// `rgb` is the start of the whole picture even when few rows are drawn, since offsets count from
// text row 0; the other rows are left untouched.
void TextCellRowsToRgb(const uint16_t (&cells)[TextRows][TextColumns], uint64_t time, uint32_t firstRow, uint32_t endRow, uint8_t* rgb) {
    const bool blinkShown = TextBlinkShown(time);
    for (uint32_t row = firstRow; row < endRow && row < TextRows; ++row) {
        for (uint32_t column = 0; column < TextColumns; ++column) {
            const uint16_t cell = cells[row][column];
            const uint8_t code = static_cast<uint8_t>(cell & 0xFF);
            const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
            // Bit 7 is blink, not a bright background, as the mode sets the attribute controller.
            const uint8_t background = (attribute >> 4) & 7;
            // A hidden character is painted in its own background: attribute 9Eh draws colour 14
            // on 1, and in the off phase all its dots are 1.
            const bool hidden = (attribute & 0x80) != 0 && !blinkShown;
            const uint8_t foreground = hidden ? background : static_cast<uint8_t>(attribute & 15);
            for (uint32_t y = 0; y < 16; ++y) {
                const uint16_t dots = CellDotRow(code, Font8x16[code][y]);
                uint8_t* out = rgb + ((static_cast<size_t>(row) * 16 + y) * TextDotsWide + column * 9) * 3;
                for (uint32_t x = 0; x < 9; ++x) TextColourRgb((dots >> (8 - x)) & 1 ? foreground : background, out + x * 3);
            }
        }
    }
}
