// The floor the window is measured against: an SDL2 program that only shows a
// ready picture at 70 Hz, set up as the intro's window is (X11, the window's
// own pixels without a texture behind them, resizable, the picture laid out
// as the intro lays it out, over the lights' strip), with a sound device
// playing silence at the chip's rate when asked. Every frame it copies the
// ready picture, made once for the window's size, into the window's pixels and
// hands that rectangle over: the least the intro's window does for a frame
// whose picture changed all over.
//
//   bare_window [--size WxH] [--fullscreen] [--sound]
//
// It runs until the window is closed or it is signalled; tools/window_cost.sh
// runs it in turns with the intro.
#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/window/window_layout.h"

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

void Silence(void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); }

// A picture with some spread of colours, made once for a size.
void MakePicture(std::vector<uint32_t>& picture, int width, int height) {
    picture.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[static_cast<size_t>(y) * width + x] =
                0xFF000000u | ((((static_cast<uint32_t>(x / 3) * 2654435761u) >> 8) ^ static_cast<uint32_t>(y * 40503)) & 0xFFFFFFu);
}

void CopyPicture(SDL_Surface* surface, const SDL_Rect& box, const std::vector<uint32_t>& picture) {
    const size_t rowBytes = static_cast<size_t>(box.w) * 4;
    for (int y = 0; y < box.h; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(surface->pitch) * (box.y + y) + static_cast<size_t>(box.x) * 4,
                    picture.data() + static_cast<size_t>(y) * box.w, rowBytes);
}
}  // namespace

int main(int argc, char** argv) {
    int width = 960, height = 736;
    bool fullscreen = false, sound = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (arg == "--fullscreen") {
            fullscreen = true;
        } else if (arg == "--sound") {
            sound = true;
        } else {
            std::fprintf(stderr, "bare_window: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | (sound ? SDL_INIT_AUDIO : 0)) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("BARE", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (window == nullptr) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioDeviceID device = 0;
    if (sound) {
        // As the intro's device: the chip's rate, 16-bit, one channel, 512 samples a call.
        SDL_AudioSpec want = {}, have = {};
        want.freq = 49716;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = Silence;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            std::fprintf(stderr, "bare_window: no sound device (%s)\n", SDL_GetError());
            return 1;
        }
        SDL_PauseAudioDevice(device, 0);
    }
    SDL_Surface* surface = nullptr;
    SDL_Rect box{};
    std::vector<uint32_t> picture;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    while (!Stop) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) Stop = 1;
        SDL_Surface* now = SDL_GetWindowSurface(window);
        if (now == nullptr) break;
        const bool newSize = now != surface || now->w != width || now->h != height;
        if (newSize) {
            surface = now;
            width = now->w;
            height = now->h;
            const LayoutBox p = LayOutWindow(width, height).picture;
            box = SDL_Rect{p.x, p.y, p.w, p.h};
            MakePicture(picture, box.w, box.h);
            SDL_FillRect(surface, nullptr, 0);
        }
        CopyPicture(surface, box, picture);
        if (newSize)
            SDL_UpdateWindowSurface(window);
        else
            SDL_UpdateWindowSurfaceRects(window, &box, 1);
        next += frequency / 70;
        const Uint64 at = SDL_GetPerformanceCounter();
        if (next > at) SDL_Delay(static_cast<Uint32>((next - at) * 1000 / frequency));
        else next = at;
    }
    if (device != 0) SDL_CloseAudioDevice(device);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
