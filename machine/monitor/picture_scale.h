// The picture as a monitor of the time showed it: 4:3, every source row and
// column the same size. The window, the PNG pictures and the recording all
// scale through here, so all of them show the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScaledSize {
    uint32_t width;
    uint32_t height;
};

enum class PixelFormat : uint8_t {
    Rgb24,    // r, g, b: pictures
    Xrgb32,   // b, g, r, FFh in memory: a window's rows
};

// The 4:3 size for a source picture width at whole factor k (320x200 at k = 3 gives 960x720).
ScaledSize ScaledPictureSize(uint32_t sourceWidth, uint32_t k);

// A palette image enlarged to width x height (each at least the source's):
// along each axis an output dot takes the source dot under it, and where it
// reaches into the next source dot, a blend of the two in proportion to how
// much of each it covers (in 1/256ths, rows first, then columns). At a whole
// factor the columns simply repeat. `colours` holds the 256 entries as
// FFh:r:g:b words. Writes output rows [firstRow, endRow) at out + pitch * row.
void ScaleIndexedRows(const uint8_t* image, uint32_t sourceWidth, uint32_t sourceHeight, const uint32_t* colours,
                      ScaledSize size, uint32_t firstRow, uint32_t endRow, PixelFormat format, uint8_t* out, size_t pitch);

// Any size to any size, each output dot the mean of the source area under it,
// rounded to the nearest (the text screen's 720x400 onto a 4:3 picture), from
// r,g,b dots. Only the source rows that output rows [firstRow, endRow) cover are read.
void ScaleAreaRows(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, ScaledSize size, uint32_t firstRow,
                   uint32_t endRow, PixelFormat format, uint8_t* out, size_t pitch);
// The output rows [firstRow, endRow) of an area scaling that cover source rows [first, end).
void AreaRowsCovering(uint32_t sourceHeight, uint32_t height, uint32_t first, uint32_t end, uint32_t& firstRow, uint32_t& endRow);
