#include "machine/outputs/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <spng.h>

#include "machine/pc/pc_core.h"
#include "machine/monitor/picture_scale.h"
#include "machine/monitor/text_render.h"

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
    const int err = spng_encode_image(ctx, rgb, static_cast<size_t>(width) * height * 3, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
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
    if (scale <= 1) return WritePng(path, rgb.data(), 320, 200);
    std::vector<uint8_t> out;
    ScalePicture(rgb.data(), 320, 200, scale, out);
    const ScaledSize size = ScaledPictureSize(320, scale);
    return WritePng(path, out.data(), size.width, size.height);
}


bool WriteTextPng(const char* path, uint64_t time, uint32_t scale) {
    std::vector<uint8_t> rgb(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    TextScreenToRgb(time, rgb.data());
    if (scale <= 1) return WritePng(path, rgb.data(), TextDotsWide, TextDotsHigh);
    const uint32_t width = 320 * scale;
    const uint32_t height = 240 * scale;
    std::vector<uint8_t> out;
    ScaleArea(rgb.data(), TextDotsWide, TextDotsHigh, width, height, out);
    return WritePng(path, out.data(), width, height);
}
