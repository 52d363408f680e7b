// The star field: 200 points flying toward the viewer, drawn as 2x2 blocks
// whose byte is their depth.
#pragma once

#include <cstdint>

struct Star {
    int16_t x;   // -396 to 396, multiples of 4
    int16_t y;   // -296 to 296, multiples of 4
    int16_t z;   // 1 to 255 whenever the field is drawn
};

constexpr uint32_t StarCount = 200;

struct StarTable {
    Star entries[StarCount];   // star i (1-200) is entries[i - 1]
};

extern StarTable& Stars;
extern uint16_t& StarSeed;

// Every renewal starts its re-roll from this fixed value.
constexpr uint16_t RerollStart = 0x2A55;

void RespawnStar(uint8_t i);   // a new random x and y, z = 255
void SeedStars();              // the whole field, spread over the depths
void DrawStars();              // projects and draws every star; renews those outside the picture
void AdvanceStars();           // every star 3 nearer; renews those that pass the viewer
