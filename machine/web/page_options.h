// The page's address as the program's command line: its query holds host
// options as `name=value` (or `name` alone for a flag), which the page turns
// into `--name value`. Options that write files, open windows or reach the
// desktop are the native program's; the page has a few of its own (tests).
#pragma once

#include <string>

#include "machine/run/host_options.h"

// The page's help: the host options a page takes, in the query's own form, and the page's own.
std::string PageHelp();

enum class PageOptionsResult { Run, Help, Error };
// The query's options read as the program reads them; Help and Error with the message to show
// on the page (Help also for --version). Has no effect on the machine: the page asks before
// the click, to show a mistake at once.
PageOptionsResult ReadPageOptions(int argc, const char* const* argv, HostOptions& options, std::string& message);

extern "C" {
// Page: where the page writes the query's arguments before web_check_arguments: each
// NUL-ended, one after another, the program's name first; web_arguments_size() bytes at most.
char* web_arguments();
int web_arguments_size();
// Page: reads the `count` arguments written; 0 for a run, 1 for help, 2 for an error, the
// message to show in web_message().
int web_check_arguments(int count);
const char* web_message();
}
