// The tests' stand-in for the screen saver settings' preview: a window of
// the given size that starts the saver with "/p" and its own handle, as the
// settings do, then grows or goes when told, and waits for the saver's end.
//   preview_window.exe WIDTH HEIGHT [--grow-after=MS] [--close-after=MS] SAVER [OPTION]...
// --grow-after: the window's inside becomes twice as wide and high after MS;
// --close-after: the window is destroyed after MS, as the settings close.
// Writes "exit: CODE" to its standard output, or "exit: none" when the saver
// did not end within 30 s of its start (or 10 s of the window's end).
#include <windows.h>

#include <string>

namespace {
void Write(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The next argument of the command line, as Windows splits it (no quotes inside names here).
std::wstring NextWord(const wchar_t*& line) {
    while (*line == L' ' || *line == L'\t') ++line;
    std::wstring word;
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"') quoted = !quoted;
        else word += *line;
    }
    return word;
}
}  // namespace

int main() {
    const wchar_t* line = GetCommandLineW();
    NextWord(line);
    const int width = _wtoi(NextWord(line).c_str()), height = _wtoi(NextWord(line).c_str());
    int growAfter = -1, closeAfter = -1;
    std::wstring saver = NextWord(line);
    for (; saver.rfind(L"--", 0) == 0; saver = NextWord(line)) {
        if (saver.rfind(L"--grow-after=", 0) == 0) growAfter = _wtoi(saver.c_str() + 13);
        if (saver.rfind(L"--close-after=", 0) == 0) closeAfter = _wtoi(saver.c_str() + 14);
    }
    WNDCLASSW kind = {};
    kind.lpfnWndProc = DefWindowProcW;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    kind.lpszClassName = L"PreviewStandIn";
    RegisterClassW(&kind);
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT outer = {0, 0, width, height};
    AdjustWindowRect(&outer, style, FALSE);
    HWND window = CreateWindowExW(0, kind.lpszClassName, L"saver preview", style | WS_VISIBLE, 0, 0, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, nullptr, kind.hInstance, nullptr);
    if (window == nullptr) {
        Write("cannot open the window\n");
        return 1;
    }
    std::wstring command = L"\"" + saver + L"\" /p " + std::to_wstring(reinterpret_cast<uintptr_t>(window)) + line;
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(saver.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child)) {
        Write("cannot start the saver\n");
        return 1;
    }
    int limit = 30000;
    for (int waited = 0; waited < limit; waited += 20) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (WaitForSingleObject(child.hProcess, 20) == WAIT_OBJECT_0) break;
        if (waited == growAfter) {
            RECT grown = {0, 0, 2 * width, 2 * height};
            AdjustWindowRect(&grown, style, FALSE);
            SetWindowPos(window, nullptr, 0, 0, grown.right - grown.left, grown.bottom - grown.top, SWP_NOMOVE | SWP_NOZORDER);
        }
        if (waited == closeAfter) {
            DestroyWindow(window);
            limit = waited + 10000;
        }
    }
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.hProcess, &code)) {
        TerminateProcess(child.hProcess, 1);
        Write("exit: none\n");
        return 1;
    }
    Write("exit: " + std::to_string(code) + "\n");
    return 0;
}
