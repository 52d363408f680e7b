/*
 * Cuts the last part off the path that /proc/self/exe links to.
 */
#include "machine/platform/program_folder.h"

#include <unistd.h>

std::string ProgramFolder() {
    // The kernel's name for the running program.
    std::string program(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
    // readlink cuts a long path without an error, so a filled buffer counts as failure.
    if (length <= 0 || static_cast<size_t>(length) >= program.size()) return {};
    program.resize(static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    // The root keeps its slash: "/korvel" gives "/", "/opt/korvel" gives "/opt".
    return program.substr(0, slash == 0 ? 1 : slash);
}
