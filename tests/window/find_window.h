// The window of the given title among the X server's windows, for the window tests' own small tools.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
