// A small program that stands in for the show's program where the system
// looks for it, starts that program with the same arguments and standard
// files, waits for it and ends with its code. Two of them, told apart by their
// own file's name:
//
// korvel.com (korvel-gated.com), the console's way to the window program
// beside it. korvel.exe is a window program, so that started from the desktop
// it opens no console; a console's shell does not wait for a window program
// and drops its exit code. Typed as "korvel" in cmd or PowerShell, which take
// .com before .exe, this console program starts the .exe of its own name. The
// window program takes this console as its own (standard_files.cpp): the
// console's Ctrl+C, Ctrl+Break and close reach it there, and this one only
// waits for it to finish its files.
//
// korvel.scr in the system's folder, where the screen saver settings list
// savers: the installer puts the screensaver itself beside its DLLs and its
// song (HKLM\Software\Korvel's InstallFolder) and this one in the system's
// folder. The settings end a preview by ending this process: the screensaver
// runs in a job that ends with it.
#include <windows.h>

#include <string>

namespace {
HANDLE Program = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Windows ends this process when the handler returns from a close: not before the program has.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && Program != nullptr) WaitForSingleObject(Program, INFINITE);
    return TRUE;
}

// The command line after the program's own name, as Windows splits it: a quoted name
// ends at its closing quote, a plain one at a space or tab.
const wchar_t* AfterTheName(const wchar_t* line) {
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t')) break;
    }
    return line;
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

// The installer's folder, from the machine's registry; empty when it recorded none.
std::wstring InstalledFolder() {
    DWORD size = 0;
    const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Korvel", L"InstallFolder", flags, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::wstring folder(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Korvel", L"InstallFolder", flags, nullptr, folder.data(), &size) != ERROR_SUCCESS)
        return {};
    folder.resize(wcsnlen(folder.c_str(), folder.size()));
    return folder;
}

void Say(const std::wstring& line) {
    const std::wstring text = line + L"\n";
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    // A screensaver's stand-in has no console: its one line in a box.
    if (errors == nullptr || errors == INVALID_HANDLE_VALUE || !WriteFile(errors, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        MessageBoxW(nullptr, line.c_str(), L"KORVEL", MB_OK | MB_ICONWARNING);
}
}  // namespace

int main() {
    const std::wstring self = OwnPath();
    const size_t slash = self.find_last_of(L"\\/");
    const size_t dot = self.rfind(L'.');
    if (self.empty() || slash == std::wstring::npos || dot == std::wstring::npos || dot < slash) {
        Say(L"cannot find this program's own file (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    const std::wstring name = self.substr(slash + 1, dot - slash - 1);
    const bool saver = _wcsicmp(self.c_str() + dot, L".scr") == 0;
    std::wstring program = self.substr(0, dot) + L".exe";
    if (saver) {
        const std::wstring folder = InstalledFolder();
        program = folder + L"\\" + self.substr(slash + 1);
        if (folder.empty() || _wcsicmp(program.c_str(), self.c_str()) == 0) {
            Say(name + L": the screensaver is not installed (no InstallFolder in HKEY_LOCAL_MACHINE\\Software\\Korvel)");
            return 1;
        }
    }
    std::wstring line = L"\"" + program + L"\"" + AfterTheName(GetCommandLineW());

    // The same standard files, a console's or a shell's redirections: inherited as they are.
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    HANDLE* const handles[3] = {&start.hStdInput, &start.hStdOutput, &start.hStdError};
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        *handles[i] = GetStdHandle(which[i]);
        if (*handles[i] != nullptr && *handles[i] != INVALID_HANDLE_VALUE)
            SetHandleInformation(*handles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // The screensaver ends with its stand-in, however that ends.
    HANDLE job = nullptr;
    if (saver && (job = CreateJobObjectW(nullptr, nullptr)) != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, job != nullptr ? CREATE_SUSPENDED : 0, nullptr, nullptr,
                        &start, &started)) {
        Say(name + L": cannot start " + program + L" (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    if (job != nullptr) {
        AssignProcessToJobObject(job, started.hProcess);
        ResumeThread(started.hThread);
    }
    Program = started.hProcess;
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(started.hProcess, &code);
    return static_cast<int>(code);
}
