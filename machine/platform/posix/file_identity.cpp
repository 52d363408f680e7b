/*
 * Compares and resolves names through the file system, following links, so spelling alone never
 * decides.
 */
#include "machine/platform/file_identity.h"

#include <sys/stat.h>

#include <cstdlib>

bool SameEntry(const std::string& a, const std::string& b) {
    struct stat one, other;
    // An inode number is unique only within its device, so both must match.
    return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string ResolvedName(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string name = resolved != nullptr ? resolved : path;
    std::free(resolved);
    return name;
}
