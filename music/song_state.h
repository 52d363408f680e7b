// The music subsystem's state: the song as loaded and the player's counters.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "music/song_format.h"

// One channel's voice: the values of its chip registers (byte 11 is unused).
struct Instrument {
    uint8_t bytes[InstrumentBytes];
};

struct SongState {
    uint8_t Header[SongHeaderBytes];     // the name, then the order list
    uint8_t CurrentPattern;              // pattern slot being played, from 1
    uint8_t PatternCount;
    Instrument Instruments[SongChannels];
    uint8_t Patterns[PatternSlots * PatternBytes];  // slots 1-20, back to back
    uint8_t Tick;
    uint8_t OrderIndex;
    uint8_t Row;                         // the row the next row step plays, from 1
    uint8_t Busy;
    uint8_t Playing;
    TickVector SavedTickHandler;
};

extern SongState& Song;

inline uint8_t* OrderList() { return Song.Header + SongNameBytes; }

// The byte of channel c (0-8) in row r (1-64) of slot p (1-20).
inline uint8_t& Cell(uint8_t p, uint8_t r, uint8_t c) {
    return Song.Patterns[(p - 1) * PatternBytes + (r - 1) * SongChannels + c];
}

// Reads the song file; 0 when it opened, otherwise the open's error code.
uint8_t LoadSong(const char* name);
