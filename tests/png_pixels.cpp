/*
 * Loads a whole file into memory and has libspng decode it to three bytes per pixel; an unreadable
 * or empty file gives false.
 */
#include "png_pixels.h"

#include <spng.h>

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
        // If decoding fails, the picture already has its new size, so its contents count only
        // after true.
        ok = spng_decode_image(ctx, picture.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
    }
    spng_ctx_free(ctx);
    return ok;
}
