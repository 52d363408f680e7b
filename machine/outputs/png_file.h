// PNG pictures of the display.
#pragma once

#include <cstdint>

// Writes 8-bit RGB pixels; false (and a line on stderr) when the file cannot be written.
bool WritePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height);

// The mode 13h image with its palette; scale 1 is 320x200, scale n >= 2 fills a
// 4:3 picture of 320n x 240n, as a monitor of the time showed the mode.
bool WriteGraphicsPng(const char* path, const uint8_t* image, const uint8_t* palette, uint32_t scale);

// The text screen at machine time `time` (the blink phase); scale 1 is 720x400,
// scale n >= 2 the same 4:3 picture of 320n x 240n as the graphics mode's.
bool WriteTextPng(const char* path, uint64_t time, uint32_t scale);
