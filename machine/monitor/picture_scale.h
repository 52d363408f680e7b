// The picture as a monitor of the time showed it: 4:3, every source row and
// column the same size. Used by the window and by the PNG pictures alike, so
// both show the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScaledSize {
    uint32_t width;
    uint32_t height;
};

// The 4:3 size for a source picture width at whole factor k (320x200 at k = 3 gives 960x720).
ScaledSize ScaledPictureSize(uint32_t sourceWidth, uint32_t k);

// Columns repeat k times; each output row takes the source rows it covers in
// proportion to how much of it they cover.
void ScalePicture(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, std::vector<uint8_t>& out);
// The same pixels, four bytes each (blue, green, red, FFh), into a window's texture rows.
void ScalePictureForWindow(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, uint8_t* out, size_t pitch);
// The mode 13h image through its palette, the same as ImageToRgb then ScalePictureForWindow.
void ScaleGraphicsForWindow(const uint8_t* image, const uint8_t* palette, uint32_t k, uint8_t* out, size_t pitch);

// Any size to any size, each output dot the mean of the source area under it
// (the text screen's 720x400 onto a 4:3 picture).
void ScaleArea(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height, std::vector<uint8_t>& out);
