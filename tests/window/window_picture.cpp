// Writes what the window of the given title shows, lights and all, as a
// binary PPM (P6), on the display named by DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

#include "window/find_window.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_picture TITLE OUT.ppm\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_picture: no display\n");
        return 1;
    }
    const Window window = FindWindow(display, DefaultRootWindow(display), argv[1]);
    XWindowAttributes attributes;
    if (window == 0 || !XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "window_picture: no window called %s\n", argv[1]);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "window_picture: cannot read the window\n");
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "window_picture: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            // The suite's virtual screens are 24-bit true colour: red, green, blue bytes in the pixel.
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                          static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                          static_cast<unsigned char>(pixel & image->blue_mask)};
            std::fwrite(rgb, 1, 3, out);
        }
    const bool ok = std::fclose(out) == 0;
    XDestroyImage(image);
    XCloseDisplay(display);
    return ok ? 0 : 1;
}
