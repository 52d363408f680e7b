// The window of the given title on the X server, for the window tests' own small tools.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

inline Window FindWindow(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return window;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) found = FindWindow(display, children[i], title);
    if (children) XFree(children);
    return found;
}

// The display named by DISPLAY, with the window of that title found on it; nullptr, after a
// line on stderr in the tool's name, when there is no display or no such window.
inline Display* OpenWithWindow(const char* tool, const char* title, Window& window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: no display\n", tool);
        return nullptr;
    }
    window = FindWindow(display, DefaultRootWindow(display), title);
    if (window == 0) {
        std::fprintf(stderr, "%s: no window called %s\n", tool, title);
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}
