/*
 * Takes the running module's path in wide characters, drops the last separator and what follows,
 * and converts the rest to the ANSI code page.
 */
#include "machine/platform/program_folder.h"

#include <windows.h>

#include <vector>

std::string ProgramFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A cut path returns the buffer's full size, so only a shorter length is whole; otherwise
        // the buffer doubles (260, then 520) and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = std::wstring_view(path.data(), path.size()).find_last_of(L"\\/");
    if (slash == std::wstring_view::npos) return {};
    // In the code page the C library's file calls take the names in.
    const int wide = static_cast<int>(slash);
    // This call only measures. With an explicit length no terminating null is counted or written,
    // so `folder` ends at its last character.
    const int size = WideCharToMultiByte(CP_ACP, 0, path.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string folder(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, path.data(), wide, folder.data(), size, nullptr, nullptr);
    return folder;
}
