/*
 * Decides what a page's query asks for: a run, a help text or an error. The page fills a static
 * buffer, web_check_arguments cuts it into an argv for ReadPageOptions, and the text to show stays
 * in the same static object for web_message to return. ReadPageOptions parses first, puts the
 * parser's help hints into the page's form, and only then looks for options a page refuses.
 */
#include "machine/web/page_options.h"
#include "machine/outputs/message_name.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {
// The page's own parameters (page/intro_page.js reads them), as the help shows them.
constexpr std::string_view PageParameters[][2] = {
    {"clock=virtual", "the machine on virtual time, as fast as it goes, without sound (tests)"},
    {"keep-samples=S", "the first S seconds of samples kept for window.intro.samples() (tests)"},
    {"sound=script", "the sound played by a ScriptProcessor instead of an AudioWorklet"},
    {"help", "this list"},
};

constexpr size_t HelpColumn = 28;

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

struct Arguments {
    char bytes[4096] = {};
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
        if (!row.onAPage) continue;
        // The two leading dashes are cut, as a query has none: --timer-seed with a value N would
        // be listed as timer-seed=N.
        const std::string head = std::string(row.name.substr(2)) + (row.value.empty() ? "" : "=" + std::string(row.value));
        // A help that runs on over lines goes on under the first line's text.
        std::string_view text = row.help;
        for (bool first = true; !text.empty(); first = false) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // A line of blanks alone gives npos here; the min turns that into the line's whole
            // length, so remove_prefix never goes past the end.
            line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
            if (first) AddRow(help, head, line);
            else help += std::string(HelpColumn, ' ') + std::string(line) + "\n";
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }
    help += "\nThe page's own:\n";
    for (const auto& [head, text] : PageParameters) AddRow(help, head, text);
    help += "\nNot on a page (the native program has them):";
    for (const HostOptionWords& row : HostOptionRows())
        if (!row.onAPage) help += " " + std::string(row.name.substr(2));
    help += ".\n";
    return help;
}

PageOptionsResult ReadPageOptions(int argc, const char* const* argv, HostOptions& options, std::string& message) {
    switch (ParseHostOptions(argc, argv, options, message)) {
        case HostOptionsResult::Done:
            // --help answers with the usage; --version keeps its line.
            if (message.rfind("Usage: ", 0) == 0) message = PageHelp();
            return PageOptionsResult::Help;
        case HostOptionsResult::Error: {
            // The page's help is its address's ?help.
            const size_t see = message.rfind("(see --help)");
            // 12 is the length of "(see --help)"; the rest of the message stays.
            if (see != std::string::npos) message.replace(see, 12, "(see ?help)");
            return PageOptionsResult::Error;
        }
        case HostOptionsResult::Run: break;
    }
    // A page writes no files and opens no window of its own: the options that would are refused.
    if (const std::string refused = OptionRefusedOnAPage(options); !refused.empty()) {
        message = MessageStart() + refused + " is not for a page; the native program has it (see ?help)";
        return PageOptionsResult::Error;
    }
    return PageOptionsResult::Run;
}

extern "C" {
EMSCRIPTEN_KEEPALIVE char* web_arguments() { return Query.bytes; }
EMSCRIPTEN_KEEPALIVE int web_arguments_size() { return static_cast<int>(sizeof Query.bytes); }

EMSCRIPTEN_KEEPALIVE int web_check_arguments(int count) {
    // strlen below needs a NUL inside the buffer even when the page filled all 4,096 bytes.
    Query.bytes[sizeof Query.bytes - 1] = '\0';
    std::vector<const char*> argv;
    const char* at = Query.bytes;
    // The second test ends the loop when count is larger than what the buffer holds. The pointers
    // go into the buffer itself, so it must stay unchanged while argv is in use.
    for (int i = 0; i < count && at < Query.bytes + sizeof Query.bytes; ++i) {
        argv.push_back(at);
        at += std::strlen(at) + 1;
    }
    HostOptions options;
    Query.message.clear();
    switch (ReadPageOptions(static_cast<int>(argv.size()), argv.data(), options, Query.message)) {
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
