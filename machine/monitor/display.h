// The display as a person sees it on a monitor of the time: the palette and
// the text colours turned into light, the 4:3 picture. One function draws the
// display at a machine time and a scale, for the pictures, the window and the
// recording alike, so all three show the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/monitor/picture_scale.h"
#include "machine/pc/pc_core.h"

// What the display shows, copied out of the machine (a window shows a copy
// taken on the program's thread).
struct DisplayCopy {
    DisplayMode mode = DisplayMode::Text;
    uint8_t image[ScreenBytes] = {};
    uint8_t palette[256 * 3] = {};
    uint16_t cells[TextRows][TextColumns] = {};
};
void CopyDisplay(DisplayCopy& copy);                        // the machine's display as it stands

enum class PixelFormat : uint8_t {
    Rgb24,    // r, g, b: pictures and the recording
    Xrgb32,   // b, g, r, FFh in memory: a window's texture rows
};

void PaletteToRgb(const uint8_t* palette, uint8_t* rgb);    // 256 entries, 6-bit to 8-bit
void ImageToRgb(const uint8_t* image, const uint8_t* palette, uint8_t* rgb);  // 320x200 pixels

// Scale 1: the mode's own size (320x200, or 720x400 for text); k >= 2: the 4:3 picture of 320k x 240k.
ScaledSize DisplayPictureSize(DisplayMode mode, uint32_t k);
// The display at machine time `time` (the text's blink phase) at scale k.
void DrawDisplay(const DisplayCopy& display, uint64_t time, uint32_t k, PixelFormat format, uint8_t* out, size_t pitch);
