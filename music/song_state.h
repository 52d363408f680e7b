// The music subsystem's state: the song as loaded and the player's counters.
#pragma once

#include <cstdint>

#include "machine/machine.h"

constexpr uint32_t PatternBytes = 576;   // 64 rows of 9 channel bytes
constexpr uint32_t PatternSlots = 20;
constexpr uint32_t OrderListLength = 35;
constexpr uint8_t EndMarker = 0xFF;

// One channel's voice: the values of its chip registers (byte 11 is unused).
struct Instrument {
    uint8_t bytes[12];
};

struct SongState {
    uint8_t Header[43];                  // the file's first 43 bytes; the order list is bytes 8-42
    uint8_t CurrentPattern;              // pattern slot being played, from 1
    uint8_t PatternCount;
    Instrument Instruments[9];
    uint8_t Patterns[PatternSlots * PatternBytes];  // slots 1-20, back to back
    uint8_t Tick;
    uint8_t OrderIndex;
    uint8_t Row;                         // the row the next row step plays, from 1
    uint8_t Busy;
    uint8_t Playing;
    TickVector SavedTickHandler;
};

extern SongState& Song;

inline uint8_t* OrderList() { return Song.Header + 8; }

// The byte of channel c (0-8) in row r (1-64) of slot p (1-20).
inline uint8_t& Cell(uint8_t p, uint8_t r, uint8_t c) {
    return Song.Patterns[(p - 1) * PatternBytes + (r - 1) * 9 + c];
}

// Reads the song file; 0 when it opened, otherwise the open's error code.
uint8_t LoadSong(const char* name);
