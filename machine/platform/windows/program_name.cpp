#include "machine/platform/program_name.h"

std::string_view ProgramFileName(std::string_view path) {
    const size_t separator = path.find_last_of("\\/");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // "korvel.exe", "KORVEL.EXE", its console's "korvel.com", the screensaver's "korvel.scr": the name the user calls it by.
    if (name.size() <= 4 || name[name.size() - 4] != '.') return name;
    for (const std::string_view kind : {".exe", ".com", ".scr"}) {
        bool same = true;
        for (size_t i = 1; i < 4; ++i) same = same && (name[name.size() - 4 + i] | 0x20) == kind[i];
        if (same) return name.substr(0, name.size() - 4);
    }
    return name;
}
