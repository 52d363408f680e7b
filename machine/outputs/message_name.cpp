#include "machine/outputs/message_name.h"

#include <algorithm>
#include <cstring>

#include "machine/platform/program_name.h"

namespace {
// Constant-initialised, so a message said before or during start-up has a name too.
char Name[64] = "intro";
}  // namespace

std::string_view ProgramNameOf(const char* path) {
    if (path == nullptr || path[0] == '\0') return "intro";
    const std::string_view name = ProgramFileName(path);
    return name.empty() ? "intro" : name;
}

void NameMessages(const char* programPath) {
    const std::string_view name = ProgramNameOf(programPath);
    const size_t length = std::min(name.size(), sizeof Name - 1);
    std::memcpy(Name, name.data(), length);
    Name[length] = '\0';
}

const char* MessageName() { return Name; }

std::string MessageStart() { return std::string(Name) + ": "; }
