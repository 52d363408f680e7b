// The help's tables as lines, for the help itself (host_help.cpp), the
// Windows zip's README.txt (packaging/windows/zip_readme.cpp) and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A host's keys, a line each: "Alt+Pause, Ctrl+F8" and what they do (host_keys.h's InTheWindow, OnThePage).
struct HostKeyLine {
    std::string keys;
    std::string help;
};
// `program`: the name the program was started under, which its screenshots' names begin with.
std::vector<HostKeyLine> HostKeyLines(uint8_t host, std::string_view program = "korvel");
// The exit codes, a line each: "129, 130, 143" and what they mean on this system.
struct ExitCodeLine {
    std::string codes;
    std::string words;
};
std::vector<ExitCodeLine> ExitCodeLines();
// Where the song is looked for, in the help's words.
std::string SongPlaceWords();
// A row as the help has it: the head, then the words wrapped from column 24 to the 79th.
void AppendRow(std::string& out, const std::string& head, std::string_view help);
