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

void ImageToRgb(const uint8_t* image, const uint8_t* palette, uint8_t* rgb) {
    uint8_t colours[256 * 3];
    PaletteToRgb(palette, colours);
    for (uint32_t i = 0; i < ScreenBytes; ++i) std::memcpy(rgb + i * 3, colours + image[i] * 3, 3);
}

ScaledSize DisplayPictureSize(DisplayMode mode, uint32_t k) {
    if (k <= 1) return mode == DisplayMode::Graphics ? ScaledSize{320, 200} : ScaledSize{TextDotsWide, TextDotsHigh};
    return ScaledPictureSize(320, k);
}

namespace {
void CopyRows(const uint8_t* rgb, ScaledSize size, PixelFormat format, uint8_t* out, size_t pitch) {
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* from = rgb + static_cast<size_t>(y) * size.width * 3;
        uint8_t* to = out + pitch * y;
        if (format == PixelFormat::Rgb24) {
            std::memcpy(to, from, static_cast<size_t>(size.width) * 3);
            continue;
        }
        for (uint32_t x = 0; x < size.width; ++x, from += 3, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 0xFF;
        }
    }
}
}  // namespace

void DrawDisplay(const DisplayCopy& display, uint64_t time, uint32_t k, PixelFormat format, uint8_t* out, size_t pitch) {
    const ScaledSize size = DisplayPictureSize(display.mode, k);
    static thread_local std::vector<uint8_t> rgb, scaled;
    if (display.mode == DisplayMode::Graphics) {
        if (k >= 2 && format == PixelFormat::Xrgb32) return ScaleGraphicsForWindow(display.image, display.palette, k, out, pitch);
        rgb.resize(ScreenBytes * 3);
        ImageToRgb(display.image, display.palette, rgb.data());
        if (k <= 1) return CopyRows(rgb.data(), size, format, out, pitch);
        ScalePicture(rgb.data(), 320, 200, k, scaled);
        return CopyRows(scaled.data(), size, format, out, pitch);
    }
    rgb.resize(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    TextCellsToRgb(display.cells, time, rgb.data());
    if (k <= 1) return CopyRows(rgb.data(), size, format, out, pitch);
    ScaleArea(rgb.data(), TextDotsWide, TextDotsHigh, size.width, size.height, scaled);
    CopyRows(scaled.data(), size, format, out, pitch);
}
