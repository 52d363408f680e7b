#include "render/glyph.h"

#include <algorithm>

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
    // Block c is bit 7 - c. No horizontal clipping: a block past either side draws nothing.
    uint8_t onScreen = 0;
    for (uint32_t c = 0; c < 8; ++c) {
        const int16_t left = static_cast<int16_t>(ColumnTable[c] + 160);
        const int16_t right = static_cast<int16_t>(ColumnTable[c + 1] + 160);
        if (!(left < 0 || left > right || right > 319)) onScreen = static_cast<uint8_t>(onScreen | 0x80 >> c);
    }
    uint8_t* const b = DepthBuffer;
    for (uint32_t r = 0; r < 8; ++r) {
        // A block needs its pixel and the one to its right; column 7 needs only its own.
        const uint8_t bits = rows[r];
        const uint8_t blocks = static_cast<uint8_t>(bits & (bits << 1 | 1) & onScreen);
        if (blocks == 0) continue;
        const uint16_t top = static_cast<uint16_t>(RowTable[r]);
        const uint16_t bottom = static_cast<uint16_t>(RowTable[r + 1]);
        // Taken unsigned, a block that begins above the screen is dropped whole.
        if (top > bottom) continue;
        // Rows of 200 and more (every negative row among them) are cut off.
        const uint16_t last = bottom < 200 ? bottom : 199;
        // Neighbouring blocks share their edge column, so a run of them is one span.
        int16_t spanLeft[4], spanRight[4];
        uint32_t spans = 0;
        for (uint32_t c = 0; c < 8; ++c) {
            if (!(blocks & 0x80 >> c)) continue;
            const uint32_t first = c;
            while (c < 7 && (blocks & 0x80 >> (c + 1))) ++c;
            spanLeft[spans] = static_cast<int16_t>(ColumnTable[first] + 160);
            spanRight[spans] = static_cast<int16_t>(ColumnTable[c + 1] + 160);
            ++spans;
        }
        for (uint32_t y = top; y <= last; ++y) {
            uint8_t* const row = b + y * 320;
            for (uint32_t s = 0; s < spans; ++s)
                for (int32_t col = spanLeft[s]; col <= spanRight[s]; ++col) row[col] = std::min(row[col], z);
        }
    }
}
