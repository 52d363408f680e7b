// Opens a black window of the given title and size on the display named by
// DISPLAY, as XScreenSaver opens one for its saver, writes its id (0x hex) on
// standard output once it is on the screen, and keeps it until it is ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: saver_window TITLE WIDTH HEIGHT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "saver_window: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(std::atoi(argv[2])),
                                              static_cast<unsigned>(std::atoi(argv[3])), 0, BlackPixel(display, screen),
                                              BlackPixel(display, screen));
    XStoreName(display, window, argv[1]);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (;;) XNextEvent(display, &event);
}
