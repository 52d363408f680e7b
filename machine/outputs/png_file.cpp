/*
 * Encodes RGB pixels to a PNG in memory and writes the bytes through an OutputFile. Held keeps the
 * pictures opened ahead: HoldPicture adds one, WritePng finds it by its exact path and stages it,
 * and PlacePictures or AbandonPictures empties the list.
 */
#include "machine/outputs/png_file.h"

#include <cstdlib>
#include <vector>

#include <spng.h>

#include "machine/outputs/output_file.h"

namespace {
std::vector<OutputFile> Held;

// The pointer is good only until Held grows or is cleared.
OutputFile* HeldFile(const std::string& path) {
    for (OutputFile& file : Held)
        if (file.path == path) return &file;
    return nullptr;
}
}  // namespace

bool HoldPicture(const std::string& path, std::string& error) {
    Held.emplace_back();
    if (OpenOutput(Held.back(), path)) return true;
    error = Held.back().error;
    Held.pop_back();
    return false;
}

bool WritePng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string& error) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr = {};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // The cast comes first so that the product is not cut to 32 bits.
    int err = spng_encode_image(ctx, rgb, static_cast<size_t>(width) * height * 3, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    // spng hands this buffer over to the caller, so it outlives the context and is freed below.
    void* png = err == 0 ? spng_get_png_buffer(ctx, &size, &err) : nullptr;
    spng_ctx_free(ctx);
    if (png == nullptr) {
        error = WriteFailure(path, spng_strerror(err));
        return false;
    }
    OutputFile own;
    OutputFile* held = HeldFile(path);
    OutputFile& file = held != nullptr ? *held : own;
    bool ok = (held != nullptr || OpenOutput(file, path)) && WriteOutput(file, png, size);
    ok = ok && (held != nullptr ? StageOutput(file) : FinishOutput(file));
    std::free(png);
    if (!ok) {
        error = file.error;
        AbandonOutput(file);
    }
    return ok;
}

bool PlacePictures(std::string& error) {
    bool ok = true;
    for (OutputFile& file : Held)
        if (OutputOpen(file)) {
            AbandonOutput(file);  // its frame never came; the run has said so
        } else if (!PlaceOutput(file) && ok) {
            // The first failure is reported, but the remaining pictures are still placed. A
            // picture whose write failed earlier fails here again through its kept error.
            error = file.error;
            ok = false;
        }
    Held.clear();
    return ok;
}

void AbandonPictures() {
    for (OutputFile& file : Held) AbandonOutput(file);
    Held.clear();
}
