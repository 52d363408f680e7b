// The names a folder lists, for the old system's names, which match without
// regard to case (the song in the current folder and in the data folder).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// In the order the folder lists them ("." and ".." too); none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// Whether two names are one to the old system: ASCII letters in either case, every other byte as it is.
inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const unsigned char lx = x >= 'A' && x <= 'Z' ? x + 32 : x, ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
        if (lx != ly) return false;
    }
    return true;
}
