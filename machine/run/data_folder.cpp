#include "machine/run/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string InstalledDataFolder() {
#ifndef INTRO_DATA_FROM_PROGRAM
    return {};  // a build without an install layout (the page's)
#else
    // The kernel's name for the running program: through every link, wherever it was moved.
    std::string program(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
    if (length <= 0 || static_cast<size_t>(length) >= program.size()) return {};
    program.resize(static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = program.substr(0, slash + 1) + INTRO_DATA_FROM_PROGRAM;
    char* resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string found = resolved;
    std::free(resolved);
    struct stat info;
    if (stat(found.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    return found;
#endif
}
