// The page's address as the program's command line: its query holds host
// options as `name=value` (or `name` alone for a flag), which become
// `--name=value` (or `--name`), so that a value is refused where the program
// on a computer refuses it. Options that write files, open windows or reach
// the desktop are refused; the page has a few parameters of its own (tests,
// the sound), checked here too, so that every mistake shows before the click.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/run/host_options.h"

// The page's help: the host options a page takes, in the query's own form, the page's own, its keys.
std::string PageHelp();

// What the page's own parameters ask for; the page reads them from its address too.
struct PageQuery {
    bool virtualClock = false;
    double keepSeconds = 0;
    bool frameList = false;
};

enum class PageOptionsResult { Run, Help, Error };
// The query's parts as argv: the program's name, then each part's name and value (an empty
// value for a part without one). Help and Error come with the message to show on the page
// (Help also for version). Has no effect on the machine: the page asks before the click, to
// show a mistake at once.
PageOptionsResult ReadPageOptions(int argc, const char* const* argv, HostOptions& options, PageQuery& page,
                                  std::string& message);
// The same from the parts as they are, a NUL inside one included (refused where an option would take it).
PageOptionsResult ReadPageOptions(const std::vector<std::string_view>& parts, HostOptions& options, PageQuery& page,
                                  std::string& message);

extern "C" {
// Page: where the page writes the query's parts before web_check_arguments: each as its length
// in bytes (4 bytes, little-endian) and its UTF-8, one after another, the program's name first,
// then name and value by turns; web_arguments_size() bytes at most.
uint8_t* web_arguments();
int web_arguments_size();
// Page: reads the `count` strings written; 0 for a run, 1 for help, 2 for an error, the
// message to show in web_message().
int web_check_arguments(int count);
const char* web_message();
}
