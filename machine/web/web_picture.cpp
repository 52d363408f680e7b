/*
 * Turns a copied display into RGBA bytes for a canvas. DrawWebPicture sets the size and the buffer
 * first, since the two drawing functions write by position without checking its length. Graphics
 * go through the palette, text through the cell renderer.
 */
#include "machine/web/web_picture.h"

#include <cstring>

#include "machine/monitor/text_render.h"

namespace {
void DrawGraphics(const DisplayCopy& display, WebPicture& picture) {
    // The palette as RGBA words in memory order (red first), alpha FFh.
    uint8_t rgb[256 * 3];
    PaletteToRgb(display.palette, rgb);
    uint32_t words[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t bytes[4] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0xFF};
        std::memcpy(&words[i], bytes, 4);
    }
    uint8_t* to = picture.rgba.data();
    // One 4-byte copy per pixel: image byte 5 picks words[5], which was built from rgb[15] to
    // rgb[17].
    for (uint32_t i = 0; i < ScreenBytes; ++i, to += 4) std::memcpy(to, &words[display.image[i]], 4);
}

void DrawText(const DisplayCopy& display, uint64_t time, WebPicture& picture) {
    // Kept between calls, so later text frames reuse its memory; two calls must not overlap.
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

void DrawWebPicture(const DisplayCopy& display, uint64_t time, WebPicture& picture) {
    const bool text = display.mode == DisplayMode::Text;
    const ScaledSize size = DisplayPictureSize(display.mode, 1);
    picture.width = size.width;
    picture.height = size.height;
    picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    if (text) return DrawText(display, time, picture);
    DrawGraphics(display, picture);
}
