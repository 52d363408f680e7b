// The screensaver the installer puts in the system's folder, the only place
// Windows' screen saver settings list savers from: a stand-in for korvel.scr
// in the program's folder, which could not start there, away from the DLLs
// and the song beside it. It starts that saver with the same arguments, in its
// folder and with its standard files, and ends with its exit code. The saver runs in a job that ends with
// the stand-in, so that Windows ending the stand-in ends the saver too.
#include <windows.h>

#include <string>

#include "child_program.h"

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

int Refuse(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), Title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 1;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::wstring folder = InstalledFolder();
    if (folder.empty()) return Refuse(L"KORVEL is not installed on this PC: install it again to use its screensaver.");
    const std::wstring saver = folder + L"\\korvel.scr";

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    // Standard files where it was given some (started from a shell, not by Windows): the saver's messages reach them.
    PROCESS_INFORMATION process = {};
    if (!StartWithOwnArguments(saver, folder.c_str(), CREATE_SUSPENDED, process))
        return Refuse(L"The screensaver " + saver + L" cannot be started: install KORVEL again.");
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return ExitCodeOf(process.hProcess);
}
