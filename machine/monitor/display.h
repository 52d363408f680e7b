// The display as a person sees it on a monitor of the time: the palette and
// the text colours turned into light, the 4:3 picture. One function draws the
// display at a machine time and a scale, for the pictures, the window and the
// recording alike, so all three show the same pixels. Any thread may call
// these: each keeps its scratch rows and tables of its own.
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

void PaletteToRgb(const uint8_t* palette, uint8_t* rgb);    // 256 entries, 6-bit to 8-bit
void PaletteToWords(const uint8_t* palette, uint32_t* colours);  // the same as FFh:r:g:b words

// Scale 1: the mode's own size (320x200, or 720x400 for text); k >= 2: the 4:3 picture of 320k x 240k.
ScaledSize DisplayPictureSize(DisplayMode mode, uint32_t k);
// The display at machine time `time` (the text's blink phase) at scale k.
void DrawDisplay(const DisplayCopy& display, uint64_t time, uint32_t k, PixelFormat format, uint8_t* out, size_t pitch);
// The display scaled straight to a picture of any size (a window's picture
// rectangle, 4:3 and at least 320x240); at DisplayPictureSize(mode, k) the
// same pixels as DrawDisplay. Writes only rows [firstRow, endRow), each at out + pitch * row.
void DrawDisplayRows(const DisplayCopy& display, uint64_t time, ScaledSize size, uint32_t firstRow, uint32_t endRow,
                     PixelFormat format, uint8_t* out, size_t pitch);
// The picture at scale k (k >= 2) as a video encoder takes it: 4:2:0 planes of
// BT.601 studio-range Y (width x height), then U and V (half that each way),
// each chroma sample from the mean of the 2x2 dots it covers.
void DrawDisplayYuv420(const DisplayCopy& display, uint64_t time, uint32_t k, uint8_t* planes);
// The same at any 4:3 size of even width and height (at least 320x240), scaled as DrawDisplayRows scales.
void DrawDisplayYuv420(const DisplayCopy& display, uint64_t time, ScaledSize size, uint8_t* planes);
// The rows of a text picture of that size that show text rows [firstTextRow, endTextRow).
void TextRowsInPicture(ScaledSize size, uint32_t firstTextRow, uint32_t endTextRow, uint32_t& firstRow, uint32_t& endRow);
