// The floor the window is measured against: an SDL2 program that only shows a
// ready picture at 70 Hz, set up as the intro's window is (X11, the window's
// own pixels without a texture behind them, resizable, the lights' strip's 16
// rows under the picture), with a silent sound device at the chip's rate when
// asked. The picture is made once; each frame hands the whole window over.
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

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

void Silence(void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); }

// A picture with some spread of colours, made once at the window's size.
void FillPicture(SDL_Surface* surface) {
    for (int y = 0; y < surface->h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(surface->pitch) * y);
        for (int x = 0; x < surface->w; ++x) row[x] = 0xFF000000u | ((((static_cast<uint32_t>(x / 3) * 2654435761u) >> 8) ^ static_cast<uint32_t>(y * 40503)) & 0xFFFFFFu);
    }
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
    // Without a window manager the flag alone may leave the window at its size.
    if (fullscreen) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_AudioDeviceID device = 0;
    if (sound) {
        SDL_AudioSpec want = {}, have = {};
        want.freq = 49716;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = Silence;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device != 0) SDL_PauseAudioDevice(device, 0);
    }
    SDL_Surface* surface = nullptr;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    while (!Stop) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) Stop = 1;
        SDL_Surface* now = SDL_GetWindowSurface(window);
        if (now == nullptr) break;
        if (now != surface || now->w != width || now->h != height) {
            surface = now;
            width = now->w;
            height = now->h;
            FillPicture(surface);
        }
        SDL_UpdateWindowSurface(window);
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
