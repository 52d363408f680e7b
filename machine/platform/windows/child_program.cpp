#include "child_program.h"

namespace {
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
}  // namespace

bool StartWithOwnArguments(const std::wstring& program, const wchar_t* folder, DWORD flags, PROCESS_INFORMATION& started) {
    std::wstring line = L"\"" + program + L"\"" + AfterTheName(GetCommandLineW());
    // A console's or a shell's redirections, inherited as they are.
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
    started = {};
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, folder, &start, &started) != 0;
}

int ExitCodeOf(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}
