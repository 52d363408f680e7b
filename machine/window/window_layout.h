// Where the picture and the lock lights sit in a window of a given size: the
// largest 4:3 picture in the middle, the lights in a strip right under it,
// below its right edge, Num, Caps and Scroll from left to right as on the
// keyboard. Plain arithmetic on the drawable size, for any thread. A
// screensaver has no strip: its picture takes the whole height.
#pragma once

#include "machine/run/window_limits.h"

struct LayoutBox {
    int x, y, w, h;
};

struct WindowLayout {
    LayoutBox picture;
    LayoutBox lights[3];   // Num, Caps, Scroll
    LayoutBox allLights;   // the three together
};


constexpr WindowLayout LayOutWindow(int width, int height, bool strip = true) {
    // A window too low for the strip gives the picture all of its height.
    const int h = strip && height > LightStrip * 2 ? height - LightStrip : height;
    WindowLayout layout{};
    LayoutBox& p = layout.picture;
    if (width * 3 > h * 4) {
        p.h = h;
        p.w = h * 4 / 3;
    } else {
        p.w = width;
        p.h = width * 3 / 4;
    }
    p.x = (width - p.w) / 2;
    p.y = (h - p.h) / 2;
    if (h == height) return layout;   // no strip, no lights
    for (int i = 0; i < 3; ++i) layout.lights[i] = LayoutBox{p.x + p.w - 8 - (3 - i) * 22, p.y + p.h + 5, 16, 6};
    const LayoutBox first = layout.lights[0], last = layout.lights[2];
    layout.allLights = LayoutBox{first.x, first.y, last.x + last.w - first.x, first.h};
    return layout;
}
