// The X server's errors. Xlib's own answer to them is to end the process from
// whatever thread met them; here they only ask the run to stop, and the
// program's thread finishes every file and ends the process.
#include <X11/Xlib.h>

#include <cstdio>

#include <unistd.h>

#include "machine/outputs/message_name.h"
#include "machine/run/run.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_view.h"

namespace {
struct XErrorWatch {
    bool said = false;    // the first error has been said; the run is stopping
    bool quiet = false;   // the window is closing: its errors are expected
};
XErrorWatch Watch;

// A request the server refused. A request on the window that is no longer
// there (destroyed under the program, as by `xdotool windowclose`) is the
// window closed, code 0; anything else is a failure of the host, code 1.
int RefusedRequest(::Display* display, XErrorEvent* error) {
    if (Watch.quiet || Watch.said) return 0;
    Watch.said = true;
    const bool onTheWindow = (error->error_code == BadWindow || error->error_code == BadDrawable) && View.xWindow != 0 &&
                             error->resourceid == View.xWindow;
    if (onTheWindow) {
        View.destroyed = true;
        Live.windowGone.store(true);
        std::fprintf(stderr, "%s: the window was destroyed; the run ends\n", MessageName());
        RequestStop(ExitDone);
        return 0;
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: the X server refused a request of the window's (%s, request %u.%u); the run ends\n", MessageName(), text,
                 static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code));
    RequestStop(ExitFailed);
    return 0;
}

// The X server went away: nothing can be drawn, but the run still finishes its files.
int LostDisplay(::Display*) {
    Live.windowGone.store(true);
    if (!Watch.quiet) std::fprintf(stderr, "%s: the display went away; the run ends\n", MessageName());
    RequestStop(ExitFailed);
    Live.windowClosed.store(true);
    // Xlib ends the process when this returns: the window's thread stays here,
    // and the program's thread finishes the files and ends the process.
    for (;;) pause();
}
}  // namespace

void WatchXErrors() {
    XSetErrorHandler(RefusedRequest);
    XSetIOErrorHandler(LostDisplay);
}

void QuietXErrors() { Watch.quiet = true; }
