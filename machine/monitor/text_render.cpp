// The text screen's cells turned into dots the way a VGA's attribute
// controller does it, and into lines for a terminal.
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

constexpr uint32_t VgaFramesPerSecond = 70;
constexpr uint32_t BlinkFrames = 16;

// The text colours count blue, green, red from bit 0; ANSI counts red, green, blue.
uint8_t AnsiColour(uint8_t colour) {
    return static_cast<uint8_t>(((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2));
}

void PutUtf8(std::FILE* out, uint8_t code) {
    // Codes below 32 and 127-159 have no printable Latin-1 meaning on a terminal.
    if (code < 32 || (code >= 127 && code < 160)) {
        std::fputc('?', out);
    } else if (code < 128) {
        std::fputc(code, out);
    } else {
        std::fputc(0xC0 | (code >> 6), out);
        std::fputc(0x80 | (code & 0x3F), out);
    }
}
}  // namespace

void TextColourRgb(uint8_t colour, uint8_t* rgb) {
    for (int c = 0; c < 3; ++c) rgb[c] = TextPalette[colour & 15][c];
}

uint16_t CellDotRow(uint8_t code, uint8_t fontBits) {
    const bool lineGraphics = code >= 0xC0 && code <= 0xDF;
    return static_cast<uint16_t>((fontBits << 1) | (lineGraphics ? (fontBits & 1) : 0));
}

bool TextBlinkShown(uint64_t time) {
    const uint64_t frame = time * VgaFramesPerSecond / PitHz;
    return (frame / BlinkFrames) % 2 == 0;
}

void TextScreenToRgb(uint64_t time, uint8_t* rgb) { TextCellsToRgb(TextConsole.cells, time, rgb); }

void TextCellsToRgb(const uint16_t (&cells)[TextRows][TextColumns], uint64_t time, uint8_t* rgb) {
    const bool blinkShown = TextBlinkShown(time);
    for (uint32_t row = 0; row < TextRows; ++row) {
        for (uint32_t column = 0; column < TextColumns; ++column) {
            const uint16_t cell = cells[row][column];
            const uint8_t code = static_cast<uint8_t>(cell & 0xFF);
            const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
            // Bit 7 is blink, not a bright background, as the mode sets the attribute controller.
            const uint8_t background = (attribute >> 4) & 7;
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

void PrintTextScreen(std::FILE* out, bool colours) {
    for (uint32_t row = 0; row < TextConsole.rowsWritten && row < TextRows; ++row) {
        const uint16_t* cells = TextConsole.cells[row];
        uint32_t end = TextColumns;
        if (!colours)
            while (end > 0 && (cells[end - 1] & 0xFF) == ' ') --end;
        int lastAttribute = -1;
        for (uint32_t column = 0; column < end; ++column) {
            const uint8_t attribute = static_cast<uint8_t>(cells[column] >> 8);
            if (colours && attribute != lastAttribute) {
                const uint8_t foreground = attribute & 15;
                const int base = foreground >= 8 ? 90 : 30;
                std::fprintf(out, "\x1b[0;%d;%d%sm", base + AnsiColour(foreground & 7),
                             40 + AnsiColour((attribute >> 4) & 7), (attribute & 0x80) != 0 ? ";5" : "");
                lastAttribute = attribute;
            }
            PutUtf8(out, static_cast<uint8_t>(cells[column] & 0xFF));
        }
        if (colours) std::fputs("\x1b[0m", out);
        std::fputc('\n', out);
    }
}
