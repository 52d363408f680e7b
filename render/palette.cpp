// The depth palette: entry e has intensity 256 - e, each channel halved or
// not by a random shift, so the tint differs from run to run.
#include "machine/machine.h"
#include "render/depth_buffer.h"
#include "render/random.h"

namespace {
uint8_t ChooseShift() {
    uint8_t shift;
    do shift = TimerRandom();
    while (shift >= 2);
    return shift;
}
}  // namespace

void DepthPaletteEntries(uint8_t red, uint8_t green, uint8_t blue, uint8_t* entries) {
    if (red == 1 && green == 1) blue = 0;  // never the dim grey
    for (uint32_t e = 1; e <= 255; ++e) {
        const uint32_t k = 256 - e;
        entries[(e - 1) * 3 + 0] = static_cast<uint8_t>(k >> (red + 2));
        entries[(e - 1) * 3 + 1] = static_cast<uint8_t>(k >> (green + 2));
        entries[(e - 1) * 3 + 2] = static_cast<uint8_t>(k >> (blue + 2));
    }
}

void BuildPalette() {
    const uint8_t red = ChooseShift();
    const uint8_t green = ChooseShift();
    const uint8_t blue = ChooseShift();
    uint8_t entries[255 * 3];
    DepthPaletteEntries(red, green, blue, entries);
    WritePalette(1, entries, 255);
}
