// The depth buffer: 65,536 bytes, each at once a depth and a palette index
// (1 nearest and brightest, 255 farthest and black), rows of 320 bytes.
// Offsets are 16-bit and wrap, so no pass over it needs an edge test.
#pragma once

#include <cstdint>

constexpr uint32_t DepthBufferBytes = 65536;
constexpr uint32_t SmearBytes = 64320;   // the visible rows and row 200

extern uint8_t* DepthBuffer;

void CreateDepthBuffer();   // obtains the buffer and fills it with 255; ends the program if it cannot
void BuildPalette();        // a random tint of the depth ramp, loaded into entries 1-255
// Entries 1-255 (r,g,b each) for the three channel shifts (0 or 1).
void DepthPaletteEntries(uint8_t red, uint8_t green, uint8_t blue, uint8_t* entries);
void SmearPass();           // blurs the buffer in place and pushes every pixel two steps farther
// The same pass one byte at a time, on any 65,536-byte buffer: the rule SmearPass keeps to, byte
// for byte. The tests compare the two and the benchmarks time them.
void PlainSmearPass(uint8_t* buffer);
void PresentFrame();        // shows rows 0-199
