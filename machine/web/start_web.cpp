// The machine's start in a browser, in place of machine/start.cpp: the host
// options from the page's address (its query's parts, read as the command
// line's options), then the run on the web host.
#include <emscripten/emscripten.h>

#include <string>

#include "machine/machine.h"
#include "machine/outputs/message_name.h"
#include "machine/run/host_options.h"
#include "machine/web/page_options.h"
#include "machine/web/web_host.h"

// A real machine is switched on at no particular moment of its timer.
EM_JS(int, RandomTimerPhase, (), { return Math.floor(Math.random() * 65536); });


void StartMachine(int argc, char** argv) {
    NameMessages("korvel");
    HostOptions options;
    PageQuery page;
    std::string message;
    switch (ReadPageOptions(argc, argv, options, page, message)) {
        case PageOptionsResult::Help:
        case PageOptionsResult::Error: WebFail(message);
        case PageOptionsResult::Run: break;
    }
    if (!options.timerSeedGiven) options.timerSeed = static_cast<uint16_t>(RandomTimerPhase());
    StartWebHost(options, page);
}
