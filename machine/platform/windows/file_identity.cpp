#include "machine/platform/file_identity.h"

#include <filesystem>

// The system's stat gives no file numbers here: the library asks for the file's identity.
bool SameEntry(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::string ResolvedName(const std::string& path) {
    std::error_code error;
    const std::filesystem::path found = std::filesystem::canonical(path, error);
    return error ? path : found.string();
}
