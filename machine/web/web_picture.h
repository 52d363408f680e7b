// The display as the page's canvas takes it: RGBA rows. Mode 13h keeps its
// 320 columns (the canvas repeats them, sharp, with image-rendering: pixelated)
// and gets the rows of the 4:3 picture at 240 * k rows, blended exactly as the
// monitor blends them (monitor/picture_scale.cpp), so a canvas shown at
// 320k x 240k holds the very pixels of the native 4:3 picture at scale k. The
// text screen is its 720x400 dots. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/monitor/display.h"

struct WebPicture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

// k <= 1: 320x200 (or 720x400 for text); k >= 2: 320 x 240k for graphics. `time` is the text's blink phase.
void DrawWebPicture(const DisplayCopy& display, uint64_t time, uint32_t k, WebPicture& picture);
