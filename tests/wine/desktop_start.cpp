// The tests' stand-in for the desktop (Explorer, a shortcut): starts a program
// as they do, with no console and no standard files, then waits for the
// program's end or its message box, says what the box says, and presses OK.
// A window program itself, so that the program finds no console to take.
//   desktop_start.exe [--press=ID] PROGRAM [ARGUMENT]...
// --press: the button to press in the box (IDYES 6, IDNO 7; IDOK when not given).
// Writes to its own standard output (the test's file):
//   box: TEXT        (each line of the box's text, when a box came)
//   exit: CODE       (or "exit: none" when the program did not end in 30 s)
#include <windows.h>

#include <string>

namespace {
void Write(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

struct Search {
    DWORD process;
    HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    Search& search = *reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t kind[16] = {};
    GetClassNameW(window, kind, 16);
    if (owner != search.process || !IsWindowVisible(window) || std::wstring(kind) != L"#32770") return TRUE;
    search.box = window;
    return FALSE;
}

// The box's text: its longest static text (the other is its icon's).
BOOL CALLBACK LongestText(HWND child, LPARAM data) {
    std::wstring& longest = *reinterpret_cast<std::wstring*>(data);
    wchar_t kind[16] = {};
    GetClassNameW(child, kind, 16);
    if (_wcsicmp(kind, L"Static") != 0) return TRUE;
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    if (text.size() > longest.size()) longest = text;
    return TRUE;
}
}  // namespace

int main() {
    // The program's command line: ours after our own name.
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"') quoted = !quoted;
    while (*line == L' ' || *line == L'\t') ++line;
    WPARAM button = IDOK;
    if (wcsncmp(line, L"--press=", 8) == 0) {
        button = static_cast<WPARAM>(_wtoi(line + 8));
        while (*line != L'\0' && *line != L' ') ++line;
        while (*line == L' ') ++line;
    }
    std::wstring command = line;
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    // No standard files at all, as a program started from Explorer has.
    start.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child)) {
        Write(L"cannot start: " + command + L"\n");
        return 1;
    }
    bool pressed = false;
    for (int waited = 0; waited < 30000; waited += 50) {
        if (WaitForSingleObject(child.hProcess, 50) == WAIT_OBJECT_0) break;
        if (pressed) continue;
        Search search = {child.dwProcessId, nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.box == nullptr) continue;
        std::wstring text;
        EnumChildWindows(search.box, LongestText, reinterpret_cast<LPARAM>(&text));
        Write(L"box: " + text + L"\n");
        PostMessageW(search.box, WM_COMMAND, button, 0);
        pressed = true;
    }
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.hProcess, &code)) {
        TerminateProcess(child.hProcess, 1);
        Write(L"exit: none\n");
        return 1;
    }
    Write(L"exit: " + std::to_wstring(code) + L"\n");
    return 0;
}
