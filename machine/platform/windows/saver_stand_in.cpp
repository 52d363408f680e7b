// The screensaver the installer puts in the system's folder, the only place
// Windows' screen saver settings list savers from: a stand-in for korvel.scr
// in the program's folder, which could not start there, away from the DLLs
// and the song beside it. It starts that saver with the same arguments, in its
// folder and with its standard files, and ends with its exit code. The saver runs in a job that ends with
// the stand-in, so that Windows ending the stand-in ends the saver too.
#include <windows.h>

#include <string>

namespace {
// Written by the installer (packaging/windows/installer.nsi.in).
constexpr const wchar_t* SettingsKey = L"Software\\Korvel";
constexpr const wchar_t* InstallFolderValue = L"InstallFolder";
constexpr const wchar_t* Title = L"KORVEL screensaver";

// The folder the installer recorded in the machine's 64-bit registry; empty when it recorded none.
std::wstring InstalledFolder() {
    DWORD size = 0;
    constexpr DWORD Flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, SettingsKey, InstallFolderValue, Flags, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t))
        return {};
    std::wstring folder(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, SettingsKey, InstallFolderValue, Flags, nullptr, folder.data(), &size) != ERROR_SUCCESS)
        return {};
    folder.resize(wcsnlen(folder.c_str(), folder.size()));
    return folder;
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

int Refuse(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), Title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 1;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::wstring folder = InstalledFolder();
    if (folder.empty()) return Refuse(L"KORVEL is not installed on this PC: install it again to use its screensaver.");
    const std::wstring saver = folder + L"\\korvel.scr";
    std::wstring line = L"\"" + saver + L"\"" + AfterTheName(GetCommandLineW());

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    // Standard files where it was given some (started from a shell, not by Windows): the saver's messages reach them.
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
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(saver.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, folder.c_str(), &start,
                        &process))
        return Refuse(L"The screensaver " + saver + L" cannot be started: install KORVEL again.");
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
