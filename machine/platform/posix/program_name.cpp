/*
 * Takes what follows the last slash: "/usr/bin/korvel" gives "korvel", "bin/" an empty name.
 */
#include "machine/platform/program_name.h"

std::string_view ProgramFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
