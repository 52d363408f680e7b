// The host options, a row each with named fields: read by the parser
// (host_options.cpp), the rules between options (option_rules.cpp), the help
// (host_help.cpp) and the page's own help.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/platform/this_system.h"
#include "machine/run/host_options.h"

struct OutputVerbs;

struct OptionRow {
    const char* name;
    const char* value = nullptr;   // nullptr: a flag, which takes no value
    std::string help = {};         // one line, for the help to wrap
    std::string takes = {};        // what a bad value is told it must be
    bool (*apply)(std::string_view value, HostOptions& o) = nullptr;
    bool repeats = false;
    // The systems that have it (the page parses the X11 ones too, to refuse them with its words).
    uint8_t systems = OnEverySystem;
    // A file the run writes: the field its name goes to (one name, or the pictures' list).
    std::string HostOptions::* path = nullptr;
    std::vector<SnapshotRequest> HostOptions::* pictures = nullptr;
    // The endings a name of this file may have, in any case; nullptr-ended; nullptr: any.
    const char* const* endings = nullptr;
    // Refused on a page, with a hint of what the page has instead ("" for none); nullptr: a page takes it.
    const char* notOnAPage = nullptr;
    // The output that writes the file.
    const OutputVerbs* output = nullptr;
};

// Every row, those of other systems too, in the help's order.
const std::vector<OptionRow>& OptionTable();
// The row of that name on this system, or nullptr.
const OptionRow* FindOption(std::string_view name);
// Whether the row is one of this system's.
inline bool OnThisSystem(const OptionRow& row) { return (row.systems & ThisSystem) != 0; }
