#include "machine/monitor/display.h"

#include <cstring>
#include <vector>

#include "machine/monitor/text_render.h"

void CopyDisplay(DisplayCopy& copy) {
    copy.mode = Vga.mode;
    std::memcpy(copy.image, Vga.image, sizeof copy.image);
    std::memcpy(copy.palette, Vga.palette, sizeof copy.palette);
    std::memcpy(copy.cells, TextConsole.cells, sizeof copy.cells);
}

void PaletteToRgb(const uint8_t* palette, uint8_t* rgb) {
    for (int i = 0; i < 256 * 3; ++i) {
        const uint8_t v = palette[i] & 0x3F;
        rgb[i] = static_cast<uint8_t>((v << 2) | (v >> 4));
    }
}

void PaletteToWords(const uint8_t* palette, uint32_t* colours) {
    uint8_t rgb[256 * 3];
    PaletteToRgb(palette, rgb);
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | static_cast<uint32_t>(rgb[i * 3] << 16) | static_cast<uint32_t>(rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
}

ScaledSize DisplayPictureSize(DisplayMode mode, uint32_t k) {
    if (k <= 1) return mode == DisplayMode::Graphics ? ScaledSize{320, 200} : ScaledSize{TextDotsWide, TextDotsHigh};
    return ScaledPictureSize(320, k);
}

void DrawDisplay(const DisplayCopy& display, uint64_t time, uint32_t k, PixelFormat format, uint8_t* out, size_t pitch) {
    const ScaledSize size = DisplayPictureSize(display.mode, k);
    DrawDisplayRows(display, time, size, 0, size.height, format, out, pitch);
}

void DrawDisplayRows(const DisplayCopy& display, uint64_t time, ScaledSize size, uint32_t firstRow, uint32_t endRow,
                     PixelFormat format, uint8_t* out, size_t pitch) {
    if (endRow > size.height) endRow = size.height;
    if (firstRow >= endRow) return;
    if (display.mode == DisplayMode::Graphics) {
        uint32_t colours[256];
        PaletteToWords(display.palette, colours);
        return ScaleIndexedRows(display.image, 320, 200, colours, size, firstRow, endRow, format, out, pitch);
    }
    // Only the text rows under the rows asked for are turned into dots.
    static thread_local std::vector<uint8_t> dots;
    dots.resize(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    const uint64_t top = static_cast<uint64_t>(firstRow) * TextDotsHigh / size.height;
    const uint64_t last = (static_cast<uint64_t>(endRow) * TextDotsHigh - 1) / size.height;
    TextCellRowsToRgb(display.cells, time, static_cast<uint32_t>(top / 16), static_cast<uint32_t>(last / 16 + 1), dots.data());
    ScaleAreaRows(dots.data(), TextDotsWide, TextDotsHigh, size, firstRow, endRow, format, out, pitch);
}

void TextRowsInPicture(ScaledSize size, uint32_t firstTextRow, uint32_t endTextRow, uint32_t& firstRow, uint32_t& endRow) {
    AreaRowsCovering(TextDotsHigh, size.height, firstTextRow * 16, endTextRow * 16, firstRow, endRow);
}
