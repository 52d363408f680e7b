#include "machine/window/sound_device.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/platform/devices.h"
#include "machine/run/sound.h"
#include "machine/window/window_shared.h"

namespace {
struct DeviceState {
    SDL_AudioDeviceID device = 0;
    std::atomic<bool> active{false};
    std::vector<int16_t> scratch;                  // the callback's own
    std::atomic<uint64_t> playedAtCallback{0};     // machine time of the samples played, at the last callback
    std::atomic<int64_t> callbackNs{0};            // when that callback ran, on the steady clock
    uint64_t chunkCycles = 0;
    std::atomic<bool> paused{false};
    std::atomic<int> volume{100};
    std::atomic<bool> muted{false};
    std::atomic<bool> fadeWanted{false};
    std::atomic<bool> faded{false};
    uint32_t fadeLeft = 0;
};
DeviceState Device;

// The machine may run this far ahead of the sound being played: more than one
// callback's worth, so every write is queued before its samples are rendered.
constexpr uint64_t LeadCycles = 25 * PitHz / 1000;
constexpr uint32_t FadeSamples = 400;

// Device's thread.
void Callback(void*, Uint8* stream, int length) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const size_t count = static_cast<size_t>(length) / 2;
    Device.scratch.clear();
    const uint64_t before = FmSamplesRendered();
    RenderFmAudio((before + count) * TimerCyclesPerFmSample, Device.scratch);
    const size_t got = Device.scratch.size() < count ? Device.scratch.size() : count;
    std::memcpy(out, Device.scratch.data(), got * 2);
    std::memset(out + got, 0, (count - got) * 2);
    KeepDeviceSound(out, got);
    // Only after the WAV's copy was kept: the volume is the speaker's alone.
    const int32_t level = Device.muted.load() ? 0 : Device.volume.load();
    if (level != 100)
        for (size_t i = 0; i < got; ++i) out[i] = static_cast<int16_t>(static_cast<int32_t>(out[i]) * level / 100);
    if (Device.fadeWanted.load()) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = static_cast<int16_t>(static_cast<int32_t>(out[i]) * static_cast<int32_t>(Device.fadeLeft) / static_cast<int32_t>(FadeSamples));
            if (Device.fadeLeft > 0) --Device.fadeLeft;
        }
        if (Device.fadeLeft == 0) Device.faded.store(true);
    }
    Device.playedAtCallback.store(before * TimerCyclesPerFmSample);
    Device.callbackNs.store(SteadyNs());
}
}  // namespace

void OpenSoundDevice() {
    auto silent = [](const std::string& why) {
        std::fprintf(stderr, "%s: no sound (%s); the show runs silently\n", MessageName(), why.c_str());
    };
    if (!SoundMayPlay()) return silent("no sound device or sound server");
    QuietSoundLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
    const std::string driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    // The disk driver writes the sound to a file; only when asked for by name.
    if (driver == "dummy" || (driver == "disk" && (asked == nullptr || std::string(asked) != "disk"))) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent("no audio device");
    }
    SDL_AudioSpec want = {};
    want.freq = FmSampleRate;  // the chip's own rate; the device converts if it must
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = Callback;
    SDL_AudioSpec have = {};
    Device.scratch.reserve(8192);
    Device.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (Device.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent(SDL_GetError());
    }
    Device.chunkCycles = static_cast<uint64_t>(have.samples) * TimerCyclesPerFmSample;
    Device.fadeLeft = FadeSamples;
    Device.callbackNs.store(SteadyNs());
    HandSoundToDevice();
    Device.active.store(true);
    SDL_PauseAudioDevice(Device.device, 0);
}

void CloseSoundDevice() {
    if (!Device.active.load()) return;
    // A paused device makes no more callbacks to fade in; it is silent already.
    if (Device.paused.load()) Device.faded.store(true);
    Device.fadeWanted.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (!Device.faded.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SDL_CloseAudioDevice(Device.device);
    Device.active.store(false);
}

bool SoundDeviceActive() { return Device.active.load(); }

uint64_t SoundDeviceClockNow() {
    // What it has played, and the time since, up to one callback.
    uint64_t since = static_cast<uint64_t>(SteadyNs() - Device.callbackNs.load()) * PitHz / 1000000000ull;
    if (since > Device.chunkCycles) since = Device.chunkCycles;
    return Device.playedAtCallback.load() + since + LeadCycles;
}

void PauseSoundDevice(bool paused) {
    if (!Device.active.load() || Device.paused.load() == paused) return;
    Device.paused.store(paused);
    if (paused) return SDL_PauseAudioDevice(Device.device, 1);
    // The clock counts on from the last buffer, not from the time it stood.
    Device.callbackNs.store(SteadyNs());
    SDL_PauseAudioDevice(Device.device, 0);
}

void SetSoundVolume(int volume) { Device.volume.store(volume < 0 ? 0 : volume > 100 ? 100 : volume); }
int SoundVolume() { return Device.volume.load(); }
void SetSoundMuted(bool muted) { Device.muted.store(muted); }
bool SoundMuted() { return Device.muted.load(); }
