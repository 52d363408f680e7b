// The song file (music/song_format.h): header, instruments, then as many
// whole patterns as the file's length holds, at most PatternSlots.
#include <cstring>

#include "music/fm_driver.h"
#include "music/song_state.h"

uint8_t LoadSong(const char* name) {
    FileHandle file;
    const uint8_t error = OpenForReading(name, file);
    if (error != 0) return error;
    ReadBytes(file, Song.Header, sizeof Song.Header);
    ReadBytes(file, reinterpret_cast<uint8_t*>(Song.Instruments), sizeof Song.Instruments);
    ProgramAll();
    // The length decides the count; the subtraction wraps at 32 bits and only the
    // quotient's low byte counts, so a length far past 20 patterns can give a small count.
    const int32_t spare = static_cast<int32_t>(static_cast<uint32_t>(FileLength(file)) - PatternsStart);
    uint8_t count = static_cast<uint8_t>(static_cast<uint32_t>(spare / static_cast<int32_t>(PatternBytes)) & 0xFF);
    if (count > PatternSlots) count = PatternSlots;
    Song.PatternCount = count;
    ReadBytes(file, Song.Patterns, static_cast<uint16_t>(count * PatternBytes));
    Song.CurrentPattern = 1;
    CloseFile(file);
    return 0;
}
