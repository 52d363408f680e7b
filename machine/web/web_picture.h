// The display as the page's canvas takes it: RGBA rows of the mode's own
// size, 320x200 for mode 13h (the page scales it to 4:3, sharp, with
// image-rendering: pixelated; at 1600x1200 that is exactly the native 4:3
// picture at scale 5) or the text screen's 720x400 dots. The worker's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/monitor/display.h"

struct WebPicture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The display at machine time `time` (the text's blink phase).
void DrawWebPicture(const DisplayCopy& display, uint64_t time, WebPicture& picture);
