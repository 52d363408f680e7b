#include "machine/outputs/png_file.h"

#include <cstdlib>

#include <spng.h>

#include "machine/outputs/output_file.h"

bool WritePng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string& error) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr = {};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    int err = spng_encode_image(ctx, rgb, static_cast<size_t>(width) * height * 3, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    void* png = err == 0 ? spng_get_png_buffer(ctx, &size, &err) : nullptr;
    spng_ctx_free(ctx);
    if (png == nullptr) {
        error = "intro: cannot write " + path + ": " + spng_strerror(err);
        return false;
    }
    OutputFile file;
    const bool ok = OpenOutput(file, path) && WriteOutput(file, png, size) && FinishOutput(file);
    std::free(png);
    if (!ok) {
        error = file.error;
        AbandonOutput(file);
    }
    return ok;
}
