// Reads a PNG as 8-bit RGB (or a binary PPM, as the window tests' tools write
// them), and compares pictures pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPng(const std::string& path, Picture& picture);
bool ReadPpm(const std::string& path, Picture& picture);
// The part of a picture at (x, y) of that size; an empty picture where it does not fit.
Picture CutOut(const Picture& picture, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// A corner of the picture, at its bottom right, left out of a comparison.
struct Corner {
    uint32_t width = 0, height = 0;
};
// The pixels in which two pictures of one size differ, outside the corner; every pixel for two sizes.
uint32_t DifferingPixels(const Picture& a, const Picture& b, Corner leftOut = {});
