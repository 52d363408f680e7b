// The song file's layout: a header of the name (8 bytes) and the order list
// (35 pattern numbers), nine instruments of 12 register bytes, then whole
// patterns of 64 rows of one byte for each of the nine channels.
#pragma once

#include <cstdint>

constexpr uint32_t SongNameBytes = 8;
constexpr uint32_t OrderListLength = 35;
constexpr uint32_t SongHeaderBytes = SongNameBytes + OrderListLength;
constexpr uint32_t SongChannels = 9;
constexpr uint32_t InstrumentBytes = 12;
constexpr uint32_t PatternRows = 64;
constexpr uint32_t PatternBytes = PatternRows * SongChannels;
// Where the first pattern begins.
constexpr uint32_t PatternsStart = SongHeaderBytes + SongChannels * InstrumentBytes;
// The most patterns a song holds; bytes behind them are not read.
constexpr uint32_t PatternSlots = 20;
// A pattern cell (and an order list entry) that ends the pattern (the list).
constexpr uint8_t EndMarker = 0xFF;

static_assert(SongHeaderBytes == 43 && PatternBytes == 576 && PatternsStart == 151);
