// The machine's start in a browser, in place of machine/start.cpp: the host
// options from the page's address (the page turns its query into the same
// options as the native command line), then the run on the web host.
#include <emscripten/emscripten.h>

#include <string>

#include "machine/machine.h"
#include "machine/run/host_options.h"
#include "machine/web/page_options.h"
#include "machine/web/web_host.h"

// A real machine is switched on at no particular moment of its timer.
EM_JS(int, RandomTimerPhase, (), { return Math.floor(Math.random() * 65536); });


void StartMachine(int argc, char** argv) {
    HostOptions options;
    std::string message;
    switch (ReadPageOptions(argc, argv, options, message)) {
        case PageOptionsResult::Help:
        case PageOptionsResult::Error: WebFail(message);
        case PageOptionsResult::Run: break;
    }
    // A page writes no files and opens no window of its own: the options that would are refused.
    if (const std::string refused = OptionRefusedOnAPage(options); !refused.empty())
        WebFail("intro: " + refused + " is not for a page; the native build has it");
    if (!options.timerSeedGiven) options.timerSeed = static_cast<uint16_t>(RandomTimerPhase());
    StartWebHost(options);
}
