// The window host: the machine in a real window with the real keyboard and
// the sound device. The program keeps running on its own thread (the
// process's main thread) with the run's clock; this host paces that clock to
// real time, shows the display, and feeds the keys in. The window lives on a
// thread of its own, the sound on the device's callback thread.
#pragma once

#include <string>

#include "machine/run/host_options.h"

// Program's thread, after the run's outputs are open: starts the run on this
// host and opens the window; false with a line for stderr when there is no display.
bool StartWindowHost(const HostOptions& options, std::string& error);
