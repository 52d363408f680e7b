/*
 * Copies each name while reading, since the next readdir may overwrite the entry it came from.
 */
#include "machine/platform/folder_entries.h"

#include <dirent.h>

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}
