// The perspective glyph renderer and its boundary tables.
#pragma once

#include <cstdint>

// Screen rows of a glyph's nine horizontal boundaries; the caller fills it.
extern int16_t (&RowTable)[9];
// Projected columns of the glyph being drawn, from the screen centre.
extern int16_t (&ColumnTable)[9];
// The row tables of the top and middle slot at depth 15, filled once at start.
extern int16_t (&TopRows)[9];
extern int16_t (&MiddleRows)[9];

void FillSlotRows();   // TopRows and MiddleRows
// Draws character ch (below 128) with its left edge at world column x (-512 to
// 503), depth z (1-255), with the current RowTable; a pixel only ever gets nearer.
void DrawGlyph(uint8_t ch, int16_t x, uint8_t z);
// The same for eight given row bytes (top first, bit 7 leftmost) instead of a font glyph.
void DrawGlyphRows(const uint8_t* rows, int16_t x, uint8_t z);
