/*
 * Loads two image formats into the same packed layout, three bytes a pixel and rows from the top
 * without padding, so that cutting and comparing work by plain index arithmetic. Both readers take
 * the whole file into memory first and return false for one that is absent or empty. A picture's
 * contents count only after a true result, since a failed PNG decode has already set its size.
 */
#include "support/png_pixels.h"

#include <spng.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>

bool ReadPng(const std::string& path, Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) return false;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, data.data(), data.size());
    spng_ihdr ihdr;
    size_t size = 0;
    bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
    if (ok) {
        picture.width = ihdr.width;
        picture.height = ihdr.height;
        picture.rgb.resize(size);
        ok = spng_decode_image(ctx, picture.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
    }
    spng_ctx_free(ctx);
    return ok;
}

bool ReadPpm(const std::string& path, Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned width = 0, height = 0, maximum = 0;
    int header = 0;
    // %n stores how many characters were read and is not counted in the result, hence 3. For "P6
    // 320 200 255" header is 14, so pixels start at 15 and the file must hold exactly 192015
    // bytes.
    if (std::sscanf(data.c_str(), "P6 %u %u %u%n", &width, &height, &maximum, &header) != 3 || maximum != 255) return false;
    // One white space after the maximum, then the pixels.
    const size_t start = static_cast<size_t>(header) + 1;
    if (data.size() != start + static_cast<size_t>(width) * height * 3) return false;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
    return true;
}

Picture CutOut(const Picture& picture, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    Picture part;
    if (x + width > picture.width || y + height > picture.height) return part;
    part.width = width;
    part.height = height;
    for (uint32_t row = 0; row < height; ++row) {
        // Three bytes a pixel: in a picture 320 wide, x = 10 and y = 2 start at byte (2 * 320 +
        // 10) * 3 = 1950.
        const auto from = picture.rgb.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(y + row) * picture.width + x) * 3);
        part.rgb.insert(part.rgb.end(), from, from + static_cast<std::ptrdiff_t>(width) * 3);
    }
    return part;
}

uint32_t DifferingPixels(const Picture& a, const Picture& b, Corner leftOut) {
    if (a.width != b.width || a.height != b.height) return std::max(a.width * a.height, b.width * b.height);
    uint32_t differing = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            // Both conditions must hold, so only the corner is skipped, not its whole rows or
            // columns; the default 0 by 0 corner skips nothing.
            if (x >= a.width - leftOut.width && y >= a.height - leftOut.height) continue;
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            // The comparison adds 0 or 1, so a pixel counts once however many of its channels
            // differ.
            differing += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
        }
    return differing;
}
