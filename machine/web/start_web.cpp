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

namespace {
// A page writes no files and opens no window of its own: the options that would are refused.
std::string NotOnThePage(const HostOptions& o) {
    if (o.headless) return "--headless";
    if (o.fullscreen) return "--fullscreen (double-click the picture)";
    if (o.desktopLights) return "--keyboard-lights";
    if (!o.snapshots.empty()) return "--snapshot";
    if (!o.tracePath.empty()) return "--trace";
    if (!o.textMemoryPath.empty()) return "--text-memory";
    if (!o.recordPath.empty()) return "--record";
    if (!o.wavPath.empty()) return "--wav";
    if (!o.droPath.empty()) return "--dro";
    return {};
}
}  // namespace

void StartMachine(int argc, char** argv) {
    HostOptions options;
    std::string message;
    switch (ReadPageOptions(argc, argv, options, message)) {
        case PageOptionsResult::Help:
        case PageOptionsResult::Error: WebFail(message);
        case PageOptionsResult::Run: break;
    }
    if (const std::string refused = NotOnThePage(options); !refused.empty())
        WebFail("intro: " + refused + " is not for a page; the native build has it");
    if (!options.timerSeedGiven) options.timerSeed = static_cast<uint16_t>(RandomTimerPhase());
    StartWebHost(options);
}
