/*
 * Writes the machine's picture, in graphics or text mode, to a PNG file as 8-bit RGB. Both picture
 * functions turn the screen into an RGB buffer, enlarge it if asked, and hand it to WritePng,
 * which reports a failure on stderr and returns false. Graphics are enlarged by ScalePicture; text
 * is resampled here by area, with Shares giving the weights for each axis. Above scale 1 both come
 * out at 4:3, 320 by 240 times the scale.
 */
#include "machine/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <spng.h>

#include "machine/pc_core.h"
#include "machine/picture_scale.h"
#include "machine/text_render.h"

bool WritePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "intro: cannot write %s: %s\n", path, std::strerror(errno));
        return false;
    }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(ctx, file);
    spng_ihdr ihdr = {};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG means the pixels already have the header's layout, here three bytes each with
    // no row padding.
    const int err = spng_encode_image(ctx, rgb, static_cast<size_t>(width) * height * 3, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
    // Closing flushes buffered bytes, so a full disk may show only here; the context that uses the
    // file is freed first.
    const bool closed = std::fclose(file) == 0;
    if (err != 0 || !closed) {
        std::fprintf(stderr, "intro: cannot write %s: %s\n", path, err != 0 ? spng_strerror(err) : "write failed");
        return false;
    }
    return true;
}

bool WriteGraphicsPng(const char* path, const uint8_t* image, const uint8_t* palette, uint32_t scale) {
    std::vector<uint8_t> rgb(ScreenBytes * 3);
    ImageToRgb(image, palette, rgb.data());
    // Scale 0 counts as 1: the dots go out as they are, without the 4:3 stretch.
    if (scale <= 1) return WritePng(path, rgb.data(), 320, 200);
    std::vector<uint8_t> out;
    ScalePicture(rgb.data(), 320, 200, scale, out);
    const ScaledSize size = ScaledPictureSize(320, scale);
    return WritePng(path, out.data(), size.width, size.height);
}

namespace {
struct Share {
    uint32_t source;
    uint32_t weight;  // in 1/to of a source dot
};

// Which source dots each of `to` output dots covers, and how much of each: the
// output dot is the mean of the source area under it.
std::vector<std::vector<Share>> Shares(uint32_t from, uint32_t to) {
    std::vector<std::vector<Share>> shares(to);
    for (uint32_t i = 0; i < to; ++i) {
        // Positions are counted in 1/to of a source dot, so the edges stay whole numbers. From 3
        // dots to 2, output 0 covers 0 to 3: weight 2 of dot 0 and 1 of dot 1.
        const uint64_t top = static_cast<uint64_t>(i) * from;
        const uint64_t bottom = top + from;
        for (uint64_t s = top / to; s * to < bottom && s < from; ++s) {
            const uint64_t a = s * to > top ? s * to : top;
            const uint64_t b = (s + 1) * to < bottom ? (s + 1) * to : bottom;
            shares[i].push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(b - a)});
        }
    }
    return shares;
}
}  // namespace

bool WriteTextPng(const char* path, uint64_t time, uint32_t scale) {
    std::vector<uint8_t> rgb(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    TextScreenToRgb(time, rgb.data());
    if (scale <= 1) return WritePng(path, rgb.data(), TextDotsWide, TextDotsHigh);
    const uint32_t width = 320 * scale;
    const uint32_t height = 240 * scale;
    const auto across = Shares(TextDotsWide, width);
    const auto down = Shares(TextDotsHigh, height);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    // The weights on each axis sum to its source size, so their products sum to whole; dividing by
    // it gives the mean, and adding whole / 2 rounds to nearest.
    const uint64_t whole = static_cast<uint64_t>(TextDotsWide) * TextDotsHigh;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint64_t sum[3] = {0, 0, 0};
            for (const Share& v : down[y])
                for (const Share& h : across[x]) {
                    const uint8_t* dot = &rgb[(static_cast<size_t>(v.source) * TextDotsWide + h.source) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(dot[c]) * v.weight * h.weight;
                }
            for (int c = 0; c < 3; ++c)
                out[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>((sum[c] + whole / 2) / whole);
        }
    }
    return WritePng(path, out.data(), width, height);
}
