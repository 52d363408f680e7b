// Mode 13h: display memory and the palette.
#include <cstring>

#include <zlib.h>

#include "machine/pc/pc_core.h"
#include "machine/pc/screen_lines.h"
#include "machine/pc/trace.h"

void SetGraphicsMode() {
    ServicePoint();
    Vga.mode = DisplayMode::Graphics;
    std::memset(Vga.image, 0, sizeof Vga.image);
    // The mode switch loads the firmware's default palette; entry 0 is black.
    std::memset(Vga.palette, 0, sizeof Vga.palette);
    TraceMode(MachineClock(), true);
    NoteModeSet(MachineClock());
    Hooks.displayModeChanged();
}

void WritePalette(uint8_t first, const uint8_t* rgb, uint16_t count) {
    ServicePoint();
    TracePalette(MachineClock(), first, count);
    // Port 3C8h takes the first index; every third byte on 3C9h advances it, wrapping at 256.
    uint8_t index = first;
    for (uint16_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) Vga.palette[index * 3 + c] = rgb[i * 3 + c] & 0x3F;
        index = static_cast<uint8_t>(index + 1);
    }
}

void CopyToScreen(const uint8_t* image) {
    ServicePoint();
    std::memcpy(Vga.image, image, ScreenBytes);
    ++Vga.framesPresented;
    if (TraceActive()) TraceFrame(Vga.framesPresented, MachineClock(), ImageCrc(Vga.image));
    NoteFramePresented(MachineClock());
    Hooks.framePresented();
}

uint32_t ImageCrc(const uint8_t* image) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), image, ScreenBytes));
}
