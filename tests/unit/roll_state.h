// The show's records put back into their start-up state, so that in-process
// runs of the credit roll repeat exactly whatever other tests ran before, and
// a copy of them, to run the same frame twice from one state.
#pragma once

#include <cstring>
#include <vector>

#include "machine/run/run.h"
#include "machine/machine.h"
#include "music/fm_driver.h"
#include "music/song_state.h"
#include "show/start_up.h"
#include "render/credit_roll.h"
#include "render/depth_buffer.h"
#include "render/glyph.h"
#include "render/random.h"
#include "render/star_field.h"

// A fresh machine and the start-up order up to the seeded star field.
inline void StartRoll(HostOptions options = {}) {
    options.fps = 0;
    StartHeadless(options);
    Song = SongState{};
    std::memset(Level, 0, sizeof Level);
    Random = RandomState{};
    StarSeed = 0;
    Stars = StarTable{};
    std::memset(RowTable, 0, sizeof RowTable);
    std::memset(ColumnTable, 0, sizeof ColumnTable);
    LineHistory = LineHistoryState{};
    PrepareGraphics();
}

inline void SetHistory(std::string_view previous, std::string_view earlier) {
    LineHistory = LineHistoryState{};
    LineHistory.previousLine.length = static_cast<uint8_t>(previous.size());
    std::memcpy(LineHistory.previousLine.chars, previous.data(), previous.size());
    LineHistory.previousX = static_cast<int16_t>(-4 * static_cast<int>(previous.size()));
    LineHistory.earlierLine.length = static_cast<uint8_t>(earlier.size());
    std::memcpy(LineHistory.earlierLine.chars, earlier.data(), earlier.size());
    LineHistory.earlierX = static_cast<int16_t>(-4 * static_cast<int>(earlier.size()));
}

inline std::string_view PreviousText() { return {LineHistory.previousLine.chars, LineHistory.previousLine.length}; }
inline std::string_view EarlierText() { return {LineHistory.earlierLine.chars, LineHistory.earlierLine.length}; }

// Everything a frame reads or writes of the show's own records.
struct RollSnapshot {
    std::vector<uint8_t> buffer;
    StarTable stars;
    uint16_t starSeed;
    RandomState random;
    int16_t rowTable[9];
    int16_t columnTable[9];
    uint8_t groupPhase;
    LineHistoryState history;

    static RollSnapshot Take() {
        RollSnapshot s{std::vector<uint8_t>(DepthBuffer, DepthBuffer + DepthBufferBytes), Stars, StarSeed, Random, {},
                       {}, GroupPhase, LineHistory};
        std::memcpy(s.rowTable, RowTable, sizeof RowTable);
        std::memcpy(s.columnTable, ColumnTable, sizeof ColumnTable);
        return s;
    }
    void Restore() const {
        std::memcpy(DepthBuffer, buffer.data(), DepthBufferBytes);
        Stars = stars;
        StarSeed = starSeed;
        Random = random;
        std::memcpy(RowTable, rowTable, sizeof RowTable);
        std::memcpy(ColumnTable, columnTable, sizeof ColumnTable);
        GroupPhase = groupPhase;
        LineHistory = history;
    }
};
