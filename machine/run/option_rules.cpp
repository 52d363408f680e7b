#include "machine/run/option_rules.h"

#include <algorithm>
#include <cstdint>

namespace {
bool Given(const std::vector<std::string_view>& given, std::string_view name) {
    return std::find(given.begin(), given.end(), name) != given.end();
}

// Options that cannot go together: the first of each pair with the second.
// A screensaver draws where XScreenSaver says, on real time, and leaves the keyboard alone.
constexpr std::pair<std::string_view, std::string_view> Contradictions[] = {
    {"--headless", "--fullscreen"},      {"--headless", "--keyboard-lights"},
    {"--record", "--fullscreen"},        {"--record", "--keyboard-lights"},
    {"--headless", "--volume"},          {"--headless", "--window-size"},     {"--headless", "--scale"},
    {"--record", "--volume"},            {"--record", "--window-size"},       {"--record", "--scale"},
    {"--window-size", "--scale"},
    {"--screensaver", "--headless"},     {"--screensaver", "--fullscreen"},   {"--screensaver", "--record"},
    {"--screensaver", "--keyboard-lights"},
    {"--root", "--headless"},            {"--root", "--fullscreen"},          {"--root", "--record"},
    {"--root", "--keyboard-lights"},
    {"--window-id", "--headless"},       {"--window-id", "--fullscreen"},     {"--window-id", "--record"},
    {"--window-id", "--keyboard-lights"},
};

// An option that says nothing without another: the option, the ones it needs (any of them), and why.
struct Need {
    std::string_view option;
    std::vector<std::string_view> needs;
    const char* line;   // nullptr: "OPTION needs NEED (see --help)"
};
const Need Needs[] = {
    {"--sound", {"--screensaver", "--root", "--window-id"},
     "--sound is the screensaver's (--screensaver, --root, --window-id): the window always plays the tune"},
    // The recording's span, size and rate.
    {"--record-from", {"--record"}, nullptr},
    {"--record-to", {"--record"}, nullptr},
    {"--record-size", {"--record"}, nullptr},
    {"--record-fps", {"--record"}, nullptr},
};
}  // namespace

std::string BrokenOptionRule(const std::vector<std::string_view>& given, const HostOptions& options) {
    for (const auto& [a, b] : Contradictions)
        if (Given(given, a) && Given(given, b)) return std::string(a) + " and " + std::string(b) + " cannot go together (see --help)";
    for (const Need& need : Needs)
        if (Given(given, need.option) && std::none_of(need.needs.begin(), need.needs.end(), [&](std::string_view n) { return Given(given, n); }))
            return need.line != nullptr ? need.line : std::string(need.option) + " needs " + std::string(need.needs[0]) + " (see --help)";
    const int64_t from = std::max<int64_t>(options.recordFromCycles, 0);
    if (options.recordToCycles >= 0 && options.recordToCycles <= from)
        return std::string("--record-to must come after --record-from (or 0): the span ") +
               (options.recordToCycles == from ? "is empty" : "runs backwards") + " (see --help)";
    return {};
}
