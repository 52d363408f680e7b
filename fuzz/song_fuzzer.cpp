// Loads arbitrary bytes as the song file and plays thousands of ticks of it,
// then stops the player: no read may leave the song's data, and the stop
// leaves every channel keyed off.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/pc/fm_chip.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "music/fm_driver.h"
#include "music/pattern_player.h"
#include "music/song_state.h"
#include "project_facts.h"
#include "tests/support/test_entries.h"

namespace {
constexpr int Ticks = 3000;  // some 165 seconds of the tune, 1,500 row steps
constexpr const char* SongFile = SongFileName;

std::string ScratchFolder;  // the folder of the song file, made at start-up

// At the end of a run. A crash skips it: the folder keeps the input that crashed.
void RemoveScratchFolder() {
    std::remove((ScratchFolder + "/" + SongFile).c_str());
    rmdir(ScratchFolder.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader reads from the current directory: give it one of its own.
    const char* base = std::getenv("TMPDIR");
    ScratchFolder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/song-fuzz-XXXXXX";
    if (mkdtemp(ScratchFolder.data()) == nullptr || chdir(ScratchFolder.c_str()) != 0) std::abort();
    std::atexit(RemoveScratchFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(SongFile, "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    StartHeadless(HostOptions{});
    std::memset(&Song, 0, sizeof Song);
    std::memset(Level, 0, sizeof Level);
    if (LoadSong(SongFile) != 0) std::abort();
    StartPlayer();
    for (int i = 0; i < Ticks; ++i) {
        WaitForInterrupt();
        if (Song.Tick > 1 || Song.Row < 1 || Song.Row > 64) std::abort();
        if (i % 500 == 0) SkipFmAudio(MachineClock());
    }
    StopPlayer();
    for (uint8_t ch = 0; ch < 9; ++ch)
        if ((FmRegister(static_cast<uint8_t>(0xB0 + ch)) & 0x20) != 0) std::abort();
    SkipFmAudio(MachineClock());
    return 0;
}
