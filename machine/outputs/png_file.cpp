#include "machine/outputs/png_file.h"

#include <cstdlib>
#include <vector>

#include <spng.h>

#include "machine/outputs/message_name.h"

namespace {
struct HeldPicture {
    OutputFile file;
    uint64_t frame = 0;   // 0: the last
};
std::vector<HeldPicture> Held;

OutputFile* HeldFile(const std::string& path) {
    for (HeldPicture& held : Held)
        if (held.file.path == path && OutputOpen(held.file)) return &held.file;
    return nullptr;
}
}  // namespace

int OpenPicture(const OutputRequest& request, std::string& error) {
    HeldPicture held;
    held.frame = request.frame;
    if (!OpenOutput(held.file, request.path)) {
        error = held.file.error;
        return -1;
    }
    Held.push_back(std::move(held));
    return static_cast<int>(Held.size() - 1);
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
    int err = spng_encode_image(ctx, rgb, static_cast<size_t>(width) * height * 3, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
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
        // A held picture keeps its failure for the finish to name.
        if (held == nullptr) AbandonOutput(file);
    }
    return ok;
}

bool FinishPicture(int slot, const OutputEnd& end, std::string& error) {
    HeldPicture& held = Held[static_cast<size_t>(slot)];
    if (held.frame == 0 && OutputOpen(held.file) && held.file.error.empty() && end.lastPicture != nullptr) {
        if (end.lastPicture(held.file.path, error)) return true;
        // A failure of the file itself is its own line; another (the window's) the host's.
        if (held.file.error.empty()) return false;
    }
    if (OutputStaged(held.file)) return true;
    if (!held.file.error.empty()) {
        error = held.file.error;
    } else if (!end.runCutShort) {
        // A run cut short by a failure has said its one line; a frame it never reached is not a second cause.
        error = MessageStart() + "the run ended at frame " + std::to_string(end.framesShown) + " and never showed " +
                (held.frame == 0 ? std::string("a frame") : "frame " + std::to_string(held.frame)) + " for " + Shown(held.file.path);
    }
    return false;
}

bool PlacePicture(int slot, std::string& said) {
    HeldPicture& held = Held[static_cast<size_t>(slot)];
    if (!PlaceOutput(held.file)) {
        said = held.file.error;
        return false;
    }
    // The name as it was given: a descriptor's name is not made a path of this process's.
    said = MessageStart() + "wrote " + Shown(held.file.path);
    return true;
}

void AbandonPicture(int slot) { AbandonOutput(Held[static_cast<size_t>(slot)].file); }
std::string PictureFailure(int slot) { return Held[static_cast<size_t>(slot)].file.error; }

const OutputVerbs PictureOutput = {OpenPicture, FinishPicture, PlacePicture, AbandonPicture, PictureFailure};
