/*
 * Decodes a PNG file through libspng into packed RGB bytes and counts the pixels in which two such
 * pictures differ. The whole file is read first, because the decoder works from a memory buffer.
 */
#include "support/png_pixels.h"

#include <spng.h>

#include <algorithm>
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
        // The picture already has its new size here, so its pixels count only when true is
        // returned.
        ok = spng_decode_image(ctx, picture.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
    }
    spng_ctx_free(ctx);
    return ok;
}

uint32_t DifferingPixels(const Picture& a, const Picture& b, Corner leftOut) {
    if (a.width != b.width || a.height != b.height) return std::max(a.width * a.height, b.width * b.height);
    uint32_t differing = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            // The default corner of 0 by 0 skips nothing, as x never reaches a.width.
            if (x >= a.width - leftOut.width && y >= a.height - leftOut.height) continue;
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            differing += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
        }
    return differing;
}
