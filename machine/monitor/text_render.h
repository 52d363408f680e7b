// The text screen as a VGA shows it: 80x25 cells
// of 9x16 dots (720x400), the 16-colour text palette, blinking characters.
#pragma once

#include <cstdint>

#include "machine/pc/pc_core.h"

constexpr uint32_t TextDotsWide = 720;
constexpr uint32_t TextDotsHigh = 400;

// The 16 text colours as 8-bit r, g, b.
void TextColourRgb(uint8_t colour, uint8_t* rgb);
// The nine dots of one cell row (bit 8 leftmost) from the font's eight: the 9th
// is blank, except for the line-drawing codes C0h-DFh, where it repeats the 8th.
uint16_t CellDotRow(uint8_t code, uint8_t fontBits);
// Whether blinking characters are shown at this machine time: 16 frames of 70 Hz on, 16 off.
bool TextBlinkShown(uint64_t time);
// The text screen of these cells at this machine time into 720x400 r,g,b pixels, top row first
// (a window draws a copy taken from the machine's thread).
void TextCellsToRgb(const uint16_t (&cells)[TextRows][TextColumns], uint64_t time, uint8_t* rgb);
// Only text rows [firstRow, endRow) of that picture (a window redraws what changed).
void TextCellRowsToRgb(const uint16_t (&cells)[TextRows][TextColumns], uint64_t time, uint32_t firstRow, uint32_t endRow, uint8_t* rgb);
