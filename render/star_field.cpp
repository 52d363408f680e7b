/*
 * Keeps a table of stars in motion: SeedStars fills it, DrawStars projects each star into the
 * depth buffer and AdvanceStars brings it nearer. The latter two hand a star that has left the
 * picture or reached depth 0 to RespawnStar, so the table stays full. Seeding must come first,
 * because DrawStars divides by z and needs it positive.
 */
#include "render/star_field.h"

#include "render/depth_buffer.h"
#include "render/random.h"

namespace {
Star& StarNumber(uint8_t i) { return Stars.entries[i - 1]; }

// Draws multiples of 4, at most 1020, until one lies strictly between 0 and below; a rejected
// value feeds the next seed.
uint16_t Reroll(uint8_t i, uint16_t acc, uint16_t below) {
    do acc = static_cast<uint16_t>(4 * MixRandom(static_cast<uint16_t>(i + acc)));
    while (acc == 0 || acc >= below);
    return acc;
}
}  // namespace

void RespawnStar(uint8_t i) {
    Star& star = StarNumber(i);
    uint16_t acc = Reroll(i, RerollStart, 800);
    star.x = static_cast<int16_t>(acc - 400);
    acc = Reroll(i, acc, 600);
    star.y = static_cast<int16_t>(acc - 300);
    star.z = 255;
}

void SeedStars() {
    for (uint32_t i = 1; i <= StarCount; ++i) {
        RespawnStar(static_cast<uint8_t>(i));
        // Must follow RespawnStar, which has just set z to 255.
        do StarSeed = MixRandom(StarSeed);
        while (StarSeed < 2 || StarSeed > 254);
        StarNumber(static_cast<uint8_t>(i)).z = static_cast<int16_t>(StarSeed);
    }
}

void DrawStars() {
    uint8_t* const b = DepthBuffer;
    for (uint32_t i = 1; i <= StarCount; ++i) {
        const Star& star = StarNumber(static_cast<uint8_t>(i));
        // At most 396 * 64 = 25344, so the product fits 16 bits. With x = 100 and z = 50 the
        // column is 128 + 160 = 288.
        const int16_t sx = static_cast<int16_t>(static_cast<int16_t>(star.x * 64) / star.z + 160);
        const int16_t sy = static_cast<int16_t>(static_cast<int16_t>(star.y * 64) / star.z + 100);
        // Unsigned, so a negative column or row is outside as well.
        if (static_cast<uint16_t>(sx) >= 320 || static_cast<uint16_t>(sy) >= 200) {
            RespawnStar(static_cast<uint8_t>(i));
            continue;
        }
        // No depth test: a far star overwrites what lies there.
        const uint8_t depth = static_cast<uint8_t>(star.z);
        const uint16_t o = static_cast<uint16_t>(sy * 320 + sx);
        b[o] = depth;
        b[static_cast<uint16_t>(o + 1)] = depth;
        b[static_cast<uint16_t>(o + 320)] = depth;
        b[static_cast<uint16_t>(o + 321)] = depth;
    }
}

void AdvanceStars() {
    for (uint32_t i = 1; i <= StarCount; ++i) {
        Star& star = StarNumber(static_cast<uint8_t>(i));
        star.z = static_cast<int16_t>(star.z - 3);
        if (star.z <= 0) RespawnStar(static_cast<uint8_t>(i));
    }
}
