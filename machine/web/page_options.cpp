#include "machine/web/page_options.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_shown.h"
#include "machine/web/web_keys.h"

namespace {
// A page parameter's value: empty for one that takes none.
bool IsVirtual(std::string_view v) { return v == "virtual"; }
bool IsPlayer(std::string_view v) { return v == "script" || v == "worklet"; }
bool IsNone(std::string_view v) { return v.empty(); }

// Digits only, at most `limit`.
bool Whole(std::string_view v, uint32_t limit) {
    if (v.empty() || v.size() > 9) return false;
    uint32_t n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n <= limit;
}

// Seconds in the forms a person writes, 20 or 12.5 (the page's Number() reads them alike), in
// millionths; false for anything else.
bool ReadSeconds(std::string_view v, uint64_t& micros) {
    const size_t dot = v.find('.');
    const std::string_view whole = v.substr(0, dot);
    std::string_view part = dot == std::string_view::npos ? std::string_view("0") : v.substr(dot + 1);
    if (!Whole(whole, 600) || part.size() > 6 || !Whole(part, 999999)) return false;
    uint32_t w = 0, f = 0;
    for (const char c : whole) w = w * 10 + static_cast<uint32_t>(c - '0');
    for (size_t i = 0; i < 6; ++i) f = f * 10 + (i < part.size() ? static_cast<uint32_t>(part[i] - '0') : 0);
    micros = uint64_t{w} * 1000000 + f;
    return micros <= 600000000;
}
bool Seconds(std::string_view v) {
    uint64_t micros;
    return ReadSeconds(v, micros);
}
bool IsVolume(std::string_view v) { return Whole(v, 100); }

// The page's own parameters (page/intro_page.js reads them), as the help shows them.
struct PageParameter {
    std::string_view name;
    std::string_view shown;
    std::string_view help;
    bool (*fits)(std::string_view);
    std::string_view takes;
};
constexpr PageParameter PageParameters[] = {
    {"volume", "volume=N", "the sound's volume at the start, 0-100 (100 by default)", IsVolume, "a number from 0 to 100"},
    {"sound", "sound=script", "the sound played by a ScriptProcessor instead of an AudioWorklet", IsPlayer,
     "script or worklet"},
    {"clock", "clock=virtual", "the machine on virtual time, as fast as it goes, without sound (tests)", IsVirtual,
     "virtual"},
    {"keep-samples", "keep-samples=S", "the first S seconds of samples kept for intro.samples() (tests)", Seconds,
     "a number of seconds up to 600"},
    {"frame-list", "frame-list", "each frame's CRC-32 and time in intro.frames and intro.frameTimes (tests)", IsNone,
     "no value"},
    {"help", "help", "this list", IsNone, "no value"},
};

constexpr size_t HelpColumn = 28;

// The page's own words for options whose help speaks of the window.
struct PageWords {
    std::string_view name;
    std::string_view help;
};
constexpr PageWords PageHelpWords[] = {
    {"--timer-seed", "the colours' tint, 0-65535 (the old PC's timer at the start; the page picks one at random)"},
};

std::string_view HelpOnAPage(const HostOptionWords& row) {
    for (const PageWords& words : PageHelpWords)
        if (words.name == row.name) return words.help;
    return row.help;
}

// Pads the head so that the text starts at HelpColumn: clock=virtual has 13 characters, so 13
// spaces follow it after the indent of two. A head of 26 characters or more still gets one space,
// and its text starts further right.
void AddRow(std::string& help, std::string_view head, std::string_view text) {
    help += "  ";
    help += head;
    help += std::string(head.size() + 2 < HelpColumn ? HelpColumn - head.size() - 2 : 1, ' ');
    help += text;
    help += '\n';
}

const PageParameter* FindParameter(std::string_view name) {
    for (const PageParameter& p : PageParameters)
        if (p.name == name) return &p;
    return nullptr;
}

// A query's text as the message shows it: ?name=value, escaped as the program's messages are.
std::string PartShown(std::string_view name, std::string_view value) {
    return ShownText("?" + std::string(name) + (value.empty() ? "" : "=" + std::string(value)), true);
}

struct Arguments {
    // Each part as its length (4 bytes, little-endian) and its bytes: a NUL is a byte like any other.
    uint8_t bytes[4096] = {};
    std::string message;
};
Arguments Query;
}  // namespace

std::string PageHelp() {
    std::string help =
        "The page's address takes the host options as its query, name=value\n"
        "(or the name alone for a flag), for example\n"
        "  index.html?timer-seed=3&key-at=120&shift-at=12.5\n\n";
    for (const HostOptionWords& row : HostOptionRows()) {
        // The page's own parameter of that name stands in for it (the page's volume is its sound's gain).
        if (!row.onAPage || FindParameter(row.name.substr(2))) continue;
        const std::string head = std::string(row.name.substr(2)) + (row.value.empty() ? "" : "=" + std::string(row.value));
        // A help that runs on over lines goes on under the first line's text.
        std::string_view text = HelpOnAPage(row);
        for (bool first = true; !text.empty(); first = false) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
            if (first) AddRow(help, head, line);
            else help += std::string(HelpColumn, ' ') + std::string(line) + "\n";
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }
    help += "\nThe page's own:\n";
    for (const PageParameter& p : PageParameters) AddRow(help, p.shown, p.help);
    help += "\nKeys on the page (every other key is the show's):\n";
    help += PageKeysHelp();
    help += "\nNot on a page (they write files, open windows or reach the desktop):";
    for (const HostOptionWords& row : HostOptionRows())
        if (!row.onAPage && !FindParameter(row.name.substr(2))) help += " " + std::string(row.name.substr(2));
    help += ".\n";
    return help;
}

PageOptionsResult ReadPageOptions(int argc, const char* const* argv, HostOptions& options, PageQuery& page,
                                  std::string& message) {
    std::vector<std::string_view> parts;
    for (int i = 0; i < argc; ++i) parts.emplace_back(argv[i]);
    return ReadPageOptions(parts, options, page, message);
}

PageOptionsResult ReadPageOptions(const std::vector<std::string_view>& parts, HostOptions& options, PageQuery& page,
                                  std::string& message) {
    // The page's name, then the host options as the command line has them.
    std::vector<std::string> line = {"korvel"};
    std::vector<std::string_view> seen;
    bool help = false;
    for (size_t i = 1; i < parts.size(); i += 2) {
        const std::string_view name = parts[i];
        const std::string_view value = i + 1 < parts.size() ? parts[i + 1] : "";
        // Without a name a part would become one of the program's own arguments.
        if (name.empty()) {
            message = MessageStart() + PartShown(name, value) + " has no name (see ?help)";
            return PageOptionsResult::Error;
        }
        if (const PageParameter* p = FindParameter(name)) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
                message = MessageStart() + "?" + std::string(name) + " is given twice (see ?help)";
                return PageOptionsResult::Error;
            }
            seen.push_back(p->name);
            if (!p->fits(value)) {
                message = MessageStart() + "?" + std::string(name) + " takes " + std::string(p->takes) + ", not " +
                          PartShown(name, value) + " (see ?help)";
                return PageOptionsResult::Error;
            }
            if (name == "help") help = true;
            if (name == "clock") page.virtualClock = true;
            if (name == "frame-list") page.frameList = true;
            if (uint64_t micros; name == "keep-samples" && ReadSeconds(value, micros)) page.keepSeconds = micros / 1e6;
            continue;
        }
        // A command line holds no NUL: the program's reading would stop at it and take the rest for unsaid.
        if (name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos) {
            message = MessageStart() + PartShown(name, value) + " holds a NUL (%00), which no option takes (see ?help)";
            return PageOptionsResult::Error;
        }
        // A value given to a flag is refused by the program's own reading, as on its command line.
        line.push_back("--" + std::string(name) + (value.empty() ? "" : "=" + std::string(value)));
    }
    if (help) {
        message = PageHelp();
        return PageOptionsResult::Help;
    }
    std::vector<const char*> args;
    for (const std::string& arg : line) args.push_back(arg.c_str());
    switch (ParseHostOptions(static_cast<int>(args.size()), args.data(), options, message)) {
        case HostOptionsResult::Done:
            // --help answers with the usage; --version keeps its line.
            if (message.rfind("Usage: ", 0) == 0) message = PageHelp();
            return PageOptionsResult::Help;
        case HostOptionsResult::Error: {
            // The page's help is its address's ?help.
            const size_t see = message.rfind("(see --help)");
            if (see != std::string::npos) message.replace(see, 12, "(see ?help)");
            return PageOptionsResult::Error;
        }
        case HostOptionsResult::Run: break;
    }
    // A page writes no files and opens no window of its own: the options that would are refused.
    if (const std::string refused = OptionRefusedOnAPage(options); !refused.empty()) {
        message = MessageStart() + refused + " is not for a page (see ?help)";
        return PageOptionsResult::Error;
    }
    return PageOptionsResult::Run;
}

extern "C" {
EMSCRIPTEN_KEEPALIVE uint8_t* web_arguments() { return Query.bytes; }
EMSCRIPTEN_KEEPALIVE int web_arguments_size() { return static_cast<int>(sizeof Query.bytes); }

EMSCRIPTEN_KEEPALIVE int web_check_arguments(int count) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (int i = 0; i < count && at + 4 <= sizeof Query.bytes; ++i) {
        const uint32_t length = uint32_t{Query.bytes[at]} | uint32_t{Query.bytes[at + 1]} << 8 |
                                uint32_t{Query.bytes[at + 2]} << 16 | uint32_t{Query.bytes[at + 3]} << 24;
        at += 4;
        if (length > sizeof Query.bytes - at) break;
        parts.emplace_back(reinterpret_cast<const char*>(Query.bytes + at), length);
        at += length;
    }
    NameMessages("korvel");
    HostOptions options;
    PageQuery page;
    Query.message.clear();
    switch (ReadPageOptions(parts, options, page, Query.message)) {
        case PageOptionsResult::Run: return 0;
        case PageOptionsResult::Help: return 1;
        case PageOptionsResult::Error: return 2;
    }
    return 2;
}

// The pointer holds until the next web_check_arguments, which clears the string and may rewrite
// it.
EMSCRIPTEN_KEEPALIVE const char* web_message() { return Query.message.c_str(); }
}
