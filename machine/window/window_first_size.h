// The window's first size on the screen it opens on: the size asked for
// (--scale, --window-size or the default), or, when that is larger than the
// screen's usable area, the largest whole scale of the picture and its strip
// that fits, else the largest 4:3 picture that does. Plain arithmetic, for any thread.
#pragma once

#include "machine/run/window_limits.h"

struct FirstWindowSize {
    int width, height;
    int scale;      // the whole scale it is, 0 for none
    bool reduced;   // smaller than asked, to fit
};

constexpr FirstWindowSize FitFirstWindow(int width, int height, int usableWidth, int usableHeight, int strip) {
    if (usableWidth <= 0 || usableHeight <= 0 || (width <= usableWidth && height <= usableHeight)) return {width, height, 0, false};
    for (int k = LargestScale; k >= 1; --k)
        if (PictureWidth * k <= usableWidth && PictureHeight * k + strip <= usableHeight)
            return {PictureWidth * k, PictureHeight * k + strip, k, true};
    const int pictureWidth = usableWidth * 3 <= (usableHeight - strip) * 4 ? usableWidth : (usableHeight - strip) * 4 / 3;
    return {pictureWidth, pictureWidth * 3 / 4 + strip, 0, true};
}
