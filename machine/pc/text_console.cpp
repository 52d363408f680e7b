// The 80x25 colour text console: cells, current attribute and cursor.
#include <cstring>

#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/pc/trace.h"

void SetTextMode() {
    ServicePoint();
    Vga.mode = DisplayMode::Text;
    for (auto& row : TextConsole.cells)
        for (auto& cell : row) cell = 0x0720;
    TextConsole.attribute = 0x07;
    TextConsole.row = 0;
    TextConsole.column = 0;
    TextConsole.rowsWritten = 0;
    TraceMode(MachineClock(), false);
    // The caption watcher closes any lines still showing at this clock; the host hook runs last,
    // so it finds the console already cleared.
    NoteModeSet(MachineClock());
    Hooks.displayModeChanged();
}

void SetTextForeground(uint8_t colour) {
    ServicePoint();
    uint8_t attribute = static_cast<uint8_t>((TextConsole.attribute & 0x70) | (colour & 0x0F));
    // Any bit in the upper nibble sets attribute bit 7, and a colour without one clears it: from
    // 0x07, colour 0x1E gives 0x8E.
    if (colour & 0xF0) attribute = static_cast<uint8_t>(attribute | 0x80);
    TextConsole.attribute = attribute;
}

void SetTextBackground(uint8_t colour) {
    ServicePoint();
    // Only three bits are kept, so colour 9 acts as 1; bit 7 stays as SetTextForeground left it.
    TextConsole.attribute = static_cast<uint8_t>((TextConsole.attribute & 0x8F) | ((colour & 7) << 4));
}

namespace {
void NextRow() {
    TextConsole.column = 0;
    if (TextConsole.row + 1 < static_cast<int>(TextRows)) {
        ++TextConsole.row;
        return;
    }
    // Past the last row the screen scrolls up by one, as the firmware's teletype output does.
    std::memmove(TextConsole.cells[0], TextConsole.cells[1], sizeof TextConsole.cells - sizeof TextConsole.cells[0]);
    // The freed row takes the current attribute, not the 0x07 of a mode set.
    for (auto& cell : TextConsole.cells[TextRows - 1]) cell = static_cast<uint16_t>(0x20 | (TextConsole.attribute << 8));
}

// A high-water mark that scrolling never lowers; it must run before NextRow moves the row.
void MarkRowWritten() {
    if (TextConsole.row + 1 > TextConsole.rowsWritten) TextConsole.rowsWritten = static_cast<uint8_t>(TextConsole.row + 1);
}
}  // namespace

void WriteTextLine(std::string_view text) {
    ServicePoint();
    TraceText(MachineClock(), TextConsole.row, TextConsole.column, TextConsole.attribute, text);
    for (char ch : text) {
        TextConsole.cells[TextConsole.row][TextConsole.column] =
            static_cast<uint16_t>(static_cast<uint8_t>(ch) | (TextConsole.attribute << 8));
        MarkRowWritten();
        // Wrapping is immediate, so an 80-character line also leaves an empty row after the
        // closing NextRow.
        if (++TextConsole.column == TextColumns) NextRow();
    }
    NextRow();
}
