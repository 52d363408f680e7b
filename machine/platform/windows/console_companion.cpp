// korvel.com (korvel-gated.com), the console's way to the window program
// beside it. korvel.exe is a window program, so that started from the desktop
// it opens no console; a console's shell does not wait for a window program
// and drops its exit code. Typed as "korvel" in cmd or PowerShell, which take
// .com before .exe, this console program starts the .exe of its own name with
// the same arguments and standard files, waits for it and ends with its code.
// The window program takes this console as its own (standard_files.cpp): the
// console's Ctrl+C, Ctrl+Break and close reach it there, and this one only
// waits for it to finish its files.
#include <windows.h>

#include <string>

#include "child_program.h"

namespace {
HANDLE Program = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Windows ends this process when the handler returns from a close: not before the program has.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && Program != nullptr) WaitForSingleObject(Program, INFINITE);
    return TRUE;
}

std::wstring OwnPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

void Say(const std::wstring& line) {
    const std::wstring text = line + L"\n";
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
}  // namespace

int main() {
    const std::wstring self = OwnPath();
    const size_t slash = self.find_last_of(L"\\/");
    const size_t dot = self.rfind(L'.');
    if (self.empty() || dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        Say(L"cannot find this program's own file (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    const std::wstring name = self.substr(slash == std::wstring::npos ? 0 : slash + 1, dot - (slash == std::wstring::npos ? 0 : slash + 1));
    const std::wstring program = self.substr(0, dot) + L".exe";
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    PROCESS_INFORMATION started = {};
    if (!StartWithOwnArguments(program, nullptr, 0, started)) {
        Say(name + L": cannot start " + program + L" (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    Program = started.hProcess;
    CloseHandle(started.hThread);
    return ExitCodeOf(started.hProcess);
}
