#include "machine/window/window_icon.h"

#include <spng.h>

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of machine/window/desktop/icons/korvel-64.png, written by the build.
extern const unsigned char WindowIconPng[];
extern const size_t WindowIconPngSize;

// SDL 2 takes the X11 class from this variable (else from the program's file
// name); one the user set is kept. The program's thread waits meanwhile, so
// no other thread reads the environment.
void SetWindowClass() { SDL_setenv("SDL_VIDEO_X11_WMCLASS", "korvel", 0); }

bool SetWindowIcon(SDL_Window* window) {
    spng_ctx* png = spng_ctx_new(0);
    if (png == nullptr) return false;
    std::vector<uint8_t> pixels;
    spng_ihdr header{};
    size_t size = 0;
    bool decoded = spng_set_png_buffer(png, WindowIconPng, WindowIconPngSize) == 0 && spng_get_ihdr(png, &header) == 0 &&
                   spng_decoded_image_size(png, SPNG_FMT_RGBA8, &size) == 0;
    if (decoded) {
        pixels.resize(size);
        decoded = spng_decode_image(png, pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0;
    }
    spng_ctx_free(png);
    if (!decoded) return false;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), static_cast<int>(header.width),
                                                           static_cast<int>(header.height), 32,
                                                           static_cast<int>(header.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return false;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    return true;
}
