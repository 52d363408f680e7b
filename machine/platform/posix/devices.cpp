#include "machine/platform/devices.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {
bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

// SDL's ALSA driver, failing on a machine without a sound card, still waits a
// tenth of a second for a device-watching thread of its own to end: a sound
// server's socket or a sound device node says there may be sound.
bool SoundMayPlay() {
    if (std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("PULSE_SERVER") != nullptr) return true;
    if (Exists("/dev/snd") || Exists("/dev/dsp")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr ? runtime : "/run/user/" + std::to_string(getuid());
    return Exists(folder + "/pulse/native") || Exists(folder + "/pipewire-0");
}

// The sound library prints its own errors for a machine without a sound card;
// the sound device's one line says it instead.
void QuietSoundLibrary() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    const auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(SilentAlsaError);
}

bool GraphicsCardMayExist() {
    bool device = false;
    for (const char* path : {"/dev/dri", "/dev/nvidia0"}) device = device || Exists(path);
    return device;
}
