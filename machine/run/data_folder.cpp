#include "machine/run/data_folder.h"

#include <filesystem>

#include "machine/platform/program_folder.h"

std::string InstalledDataFolder() {
#ifndef INTRO_DATA_FROM_PROGRAM
    return {};  // a build without an install layout (the page's)
#else
    const std::string program = ProgramFolder();
    if (program.empty()) return {};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(program) / INTRO_DATA_FROM_PROGRAM, error);
    if (error || !std::filesystem::is_directory(folder, error)) return {};
    return folder.string();
#endif
}
