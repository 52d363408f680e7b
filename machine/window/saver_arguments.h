// How the system starts its screen saver, read before the options: on Windows
// a program named *.scr (korvel.scr) is started with the screen saver
// settings' own arguments, not options. On X11, XScreenSaver gives options.
#pragma once

#include <string>

#include "machine/run/host_options.h"

// Whether the program was started as the system's screen saver (never on X11).
bool StartedAsScreenSaver();
// The screen saver settings' arguments: the options they mean (Run), or the
// settings shown and nothing to run (Done), or what is wrong (Error). Options
// after them are read as ever (the tests' --frames, --snapshot).
HostOptionsResult ReadSaverArguments(int argc, char** argv, HostOptions& options, std::string& message);
