#include "machine/outputs/message_name.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/outputs/output_file.h"

#include "machine/platform/program_name.h"

namespace {
// Constant-initialised, so a message said before or during start-up has a name too.
// Room for the longest name kept, 60 bytes, each escaped as four.
constexpr size_t KeptName = 60;
char Name[4 * KeptName + 1] = "intro";
}  // namespace

std::string_view ProgramNameOf(const char* path) {
    if (path == nullptr || path[0] == '\0') return "intro";
    const std::string_view name = ProgramFileName(path);
    return name.empty() ? "intro" : name;
}

void NameMessages(const char* programPath) {
    // The name as a message shows it: a control byte in it must not reach the terminal raw.
    const std::string_view raw = ProgramNameOf(programPath);
    const std::string name = Shown(raw.substr(0, std::min(raw.size(), KeptName)));
    std::memcpy(Name, name.c_str(), name.size() + 1);
}

const char* MessageName() { return Name; }

std::string FileNameStem(std::string_view programName) {
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    const bool plain = !programName.empty() && alnum(programName[0]) &&
                       std::all_of(programName.begin(), programName.end(), [&](char c) { return alnum(c) || std::strchr("._-+", c) != nullptr; });
    return plain ? std::string(programName) : "korvel";
}

std::string MessageStart() { return std::string(Name) + ": "; }
