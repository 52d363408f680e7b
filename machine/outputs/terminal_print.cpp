/*
 * Prints cells, character in the low byte and attribute in the high one, as UTF-8 lines. With
 * colours, each row sets and resets its own, so none depends on the row before.
 */
#include "machine/outputs/terminal_print.h"

namespace {
// The text colours count blue, green, red from bit 0; ANSI counts red, green, blue.
uint8_t AnsiColour(uint8_t colour) {
    // Blue and red trade places and green stays: 1 becomes 4, 6 becomes 3.
    return static_cast<uint8_t>(((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2));
}

void PutUtf8(std::FILE* out, uint8_t code) {
    // Codes below 32 and 127-159 have no printable Latin-1 meaning on a terminal.
    if (code < 32 || (code >= 127 && code < 160)) {
        std::fputc('?', out);
    } else if (code < 128) {
        std::fputc(code, out);
    } else {
        // Two bytes for 160-255: 0xE9 goes out as 0xC3 0xA9.
        std::fputc(0xC0 | (code >> 6), out);
        std::fputc(0x80 | (code & 0x3F), out);
    }
}
}  // namespace

void PrintTextScreen(std::FILE* out, const uint16_t (&screen)[TextRows][TextColumns], uint32_t rows, bool colours) {
    for (uint32_t row = 0; row < rows && row < TextRows; ++row) {
        const uint16_t* cells = screen[row];
        uint32_t end = TextColumns;
        // Coloured rows keep their trailing blanks, whose background shows.
        if (!colours)
            while (end > 0 && (cells[end - 1] & 0xFF) == ' ') --end;
        // Equals no attribute, so a row's first cell sets its colours.
        int lastAttribute = -1;
        for (uint32_t column = 0; column < end; ++column) {
            const uint8_t attribute = static_cast<uint8_t>(cells[column] >> 8);
            if (colours && attribute != lastAttribute) {
                const uint8_t foreground = attribute & 15;
                const int base = foreground >= 8 ? 90 : 30;
                // Attribute 0x1E gives 0;93;44; the leading 0 ends a blink set by an earlier cell.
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
