#include "machine/platform/program_name.h"

std::string_view ProgramFileName(std::string_view path) {
    const size_t separator = path.find_last_of("\\/");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // "korvel.exe", "KORVEL.EXE": the name the user calls it by.
    if (name.size() > 4) {
        const std::string_view suffix = name.substr(name.size() - 4);
        bool exe = suffix[0] == '.';
        for (size_t i = 1; i < 4; ++i) exe = exe && (suffix[i] | 0x20) == ".exe"[i];
        if (exe) name.remove_suffix(4);
    }
    return name;
}
