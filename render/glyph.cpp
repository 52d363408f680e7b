#include "render/glyph.h"

#include "machine/machine.h"
#include "render/depth_buffer.h"

void FillSlotRows() {
    for (int16_t i = 0; i <= 8; ++i) {
        TopRows[i] = static_cast<int16_t>(static_cast<int16_t>((i - 16) * 64) / 15 + 100);
        MiddleRows[i] = static_cast<int16_t>(static_cast<int16_t>((i - 4) * 64) / 15 + 100);
    }
}

void DrawGlyph(uint8_t ch, int16_t x, uint8_t z) { DrawGlyphRows(GlyphRows(ch), x, z); }

void DrawGlyphRows(const uint8_t* rows, int16_t x, uint8_t z) {
    for (int16_t i = 0; i <= 8; ++i)
        ColumnTable[i] = static_cast<int16_t>(static_cast<int16_t>((x + i) * 64) / z);
    uint8_t* const b = DepthBuffer;
    for (uint32_t r = 0; r < 8; ++r) {
        const uint8_t bits = rows[r];
        const uint16_t top = static_cast<uint16_t>(RowTable[r]);
        const uint16_t bottom = static_cast<uint16_t>(RowTable[r + 1]);
        // Taken unsigned, a block that begins above the screen is dropped whole.
        if (top > bottom) continue;
        // Rows of 200 and more (every negative row among them) are cut off.
        const uint16_t last = bottom < 200 ? bottom : 199;
        for (uint32_t c = 0; c < 8; ++c) {
            // A block needs its pixel and the one to its right; column 7 needs only its own.
            const uint8_t mask = static_cast<uint8_t>(0xC0 >> c);
            if ((bits & mask) != mask) continue;
            const int16_t left = static_cast<int16_t>(ColumnTable[c] + 160);
            const int16_t right = static_cast<int16_t>(ColumnTable[c + 1] + 160);
            // No horizontal clipping: a block past either side draws nothing.
            if (left < 0 || left > right || right > 319) continue;
            for (uint32_t y = top; y <= last; ++y) {
                uint8_t* const row = b + y * 320;
                for (int32_t col = left; col <= right; ++col)
                    if (row[col] > z) row[col] = z;
            }
        }
    }
}
