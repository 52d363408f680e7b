#include "machine/web/web_picture.h"

#include <cstring>

#include "machine/monitor/picture_scale.h"
#include "machine/monitor/text_render.h"

namespace {
// The palette as RGBA words in memory order (red first), alpha FFh.
void PaletteWords(const uint8_t* palette, uint32_t (&words)[256]) {
    uint8_t rgb[256 * 3];
    PaletteToRgb(palette, rgb);
    for (int i = 0; i < 256; ++i) {
        const uint8_t bytes[4] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0xFF};
        std::memcpy(&words[i], bytes, 4);
    }
}

void DrawGraphics(const DisplayCopy& display, uint32_t k, WebPicture& picture) {
    uint32_t words[256];
    PaletteWords(display.palette, words);
    constexpr uint32_t Width = 320, SourceRows = 200;
    constexpr size_t RowBytes = Width * 4;
    static std::vector<uint8_t> rows;  // the 200 source rows as RGBA
    uint8_t* target = picture.rgba.data();
    if (k >= 2) {
        rows.resize(RowBytes * SourceRows);
        target = rows.data();
    }
    for (uint32_t i = 0; i < ScreenBytes; ++i) std::memcpy(target + i * 4, &words[display.image[i]], 4);
    if (k < 2) return;
    // As the monitor does it: output row y covers source rows [y * 200 / h, (y + 1) * 200 / h)
    // in units of 1/h of a row; a row that straddles two takes each by its share, in 1/256ths.
    const uint32_t height = ScaledPictureSize(Width, k).height;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t top = y * SourceRows;
        const uint32_t bottom = top + SourceRows;
        const uint32_t first = top / height;
        const uint32_t split = (first + 1) * height;
        uint8_t* dest = picture.rgba.data() + RowBytes * y;
        const uint8_t* a = rows.data() + RowBytes * first;
        if (split >= bottom || first + 1 >= SourceRows) {
            std::memcpy(dest, a, RowBytes);
            continue;
        }
        const uint16_t wa = static_cast<uint16_t>(((split - top) * 256 + SourceRows / 2) / SourceRows);
        const uint16_t wb = static_cast<uint16_t>(256 - wa);
        const uint8_t* b = a + RowBytes;
        for (size_t i = 0; i < RowBytes; ++i) dest[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb + 128) >> 8);
    }
}

void DrawText(const DisplayCopy& display, uint64_t time, WebPicture& picture) {
    static std::vector<uint8_t> rgb;
    rgb.resize(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    TextCellsToRgb(display.cells, time, rgb.data());
    const size_t dots = static_cast<size_t>(TextDotsWide) * TextDotsHigh;
    for (size_t i = 0; i < dots; ++i) {
        uint8_t* to = picture.rgba.data() + i * 4;
        std::memcpy(to, rgb.data() + i * 3, 3);
        to[3] = 0xFF;
    }
}
}  // namespace

void DrawWebPicture(const DisplayCopy& display, uint64_t time, uint32_t k, WebPicture& picture) {
    if (display.mode == DisplayMode::Text) {
        picture.width = TextDotsWide;
        picture.height = TextDotsHigh;
    } else {
        picture.width = 320;
        picture.height = k >= 2 ? ScaledPictureSize(320, k).height : 200;
    }
    picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    if (display.mode == DisplayMode::Text) return DrawText(display, time, picture);
    DrawGraphics(display, k, picture);
}
