#include "machine/platform/folder_entries.h"

#include <windows.h>

// The names in the process's code page, as the C runtime's own listing gives them.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    WIN32_FIND_DATAA found;
    const HANDLE listing = FindFirstFileA((folder + (ends ? "*" : "\\*")).c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(found.cFileName);
    while (FindNextFileA(listing, &found));
    FindClose(listing);
    return names;
}
