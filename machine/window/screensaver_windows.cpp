// The show as Windows' screen saver, korvel.scr: the same program under the
// name Windows gives its savers, started with the screen saver settings'
// arguments. /s is full screen on the main display, silent unless the user
// chose the tune, and ended by a key, a click or a real move of the mouse;
// /p HWND draws in the settings' little preview, in a child window that
// follows its parent's size and ends with it; /c (or nothing) is the settings:
// the tune on or off, kept in HKEY_CURRENT_USER\Software\Korvel.
#include <windows.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/run/stopping.h"
#include "machine/window/saver_arguments.h"
#include "machine/window/screensaver.h"

namespace {
constexpr const wchar_t* SettingsKey = L"Software\\Korvel";
constexpr const wchar_t* SoundValue = L"ScreensaverSound";
constexpr const wchar_t* SettingsTitle = L"KORVEL screensaver";
// The mouse moved this far (in pixels, either way) from where it first was ends the saver:
// less is a desk's tremor, or the move the window's opening reports.
constexpr int RealMove = 4;

bool SoundChosen() {
    DWORD value = 0, size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, SettingsKey, SoundValue, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
           value != 0;
}

bool ChooseSound(bool on) {
    const DWORD value = on ? 1 : 0;
    return RegSetKeyValueW(HKEY_CURRENT_USER, SettingsKey, SoundValue, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

// The settings: a question whose answer is kept; Cancel keeps what was.
void ShowSettings(HWND owner) {
    const bool on = SoundChosen();
    const std::wstring question = std::wstring(L"Play the show's tune while the screensaver runs?\n\nNow: ") +
                                  (on ? L"the tune plays." : L"silent.");
    const int answer = MessageBoxW(owner, question.c_str(), SettingsTitle, MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
    if ((answer == IDYES || answer == IDNO) && !ChooseSound(answer == IDYES))
        MessageBoxW(owner, L"The setting could not be kept in the registry.", SettingsTitle, MB_OK | MB_ICONWARNING);
}

// "/p 1234", "/p:1234", "-P 1234": the letter, and the number after a colon or in the next argument.
struct SaverCommand {
    char letter = 'c';
    std::string_view number;
    int used = 1;   // arguments taken
};

SaverCommand ReadCommand(int argc, char** argv) {
    SaverCommand command;
    if (argc < 2) return command;
    std::string_view first = argv[1];
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-')) {
        command.letter = '?';
        return command;
    }
    command.letter = static_cast<char>(first[1] | 0x20);
    command.used = 2;
    if (first.size() > 3 && first[2] == ':') command.number = first.substr(3);
    else if (first.size() != 2) command.letter = '?';
    else if ((command.letter == 'p' || command.letter == 'c') && argc > 2 && argv[2][0] != '-' && argv[2][0] != '/') {
        command.number = argv[2];
        command.used = 3;
    }
    return command;
}

// The preview's parent and our child in it, followed on the window's thread.
struct Preview {
    HWND parent = nullptr;
    HWND child = nullptr;
};
Preview Shown;

// A thread's timer, so that it outlives the child the system destroys with its parent.
void CALLBACK FollowParent(HWND, UINT, UINT_PTR, DWORD) {
    if (!IsWindow(Shown.parent) || !IsWindow(Shown.child)) return RequestStop(ExitDone);
    RECT parent, child;
    GetClientRect(Shown.parent, &parent);
    GetClientRect(Shown.child, &child);
    if (parent.right != child.right || parent.bottom != child.bottom)
        SetWindowPos(Shown.child, nullptr, 0, 0, parent.right, parent.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SDL_Window* OpenPreview(uint64_t id, std::string& error) {
    Shown.parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
    if (!IsWindow(Shown.parent)) {
        error = "no window " + std::to_string(id) + " to draw the preview in";
        return nullptr;
    }
    const HINSTANCE program = GetModuleHandleW(nullptr);
    WNDCLASSW kind = {};
    kind.lpfnWndProc = DefWindowProcW;
    kind.hInstance = program;
    kind.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    kind.lpszClassName = L"KorvelPreview";
    RegisterClassW(&kind);
    RECT area;
    GetClientRect(Shown.parent, &area);
    // Disabled: the preview's clicks are its dialog's.
    Shown.child = CreateWindowExW(0, kind.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, area.right, area.bottom,
                                  Shown.parent, nullptr, program, nullptr);
    if (Shown.child == nullptr) {
        error = "cannot open the preview in window " + std::to_string(id) + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindowFrom(Shown.child);
    if (window == nullptr) {
        error = std::string("cannot draw in the preview (") + SDL_GetError() + ")";
        DestroyWindow(Shown.child);
        return nullptr;
    }
    SetTimer(nullptr, 0, 100, FollowParent);
    return window;
}

// Where the mouse first was, once it has said so.
struct Mouse {
    bool seen = false;
    int x = 0, y = 0;
};
Mouse FirstPlace;

// SDL's events as they come in on the window's thread: a key, a click, the wheel or a real move ends the saver.
int EndsTheSaver(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN: RequestStop(ExitDone); break;
        case SDL_MOUSEMOTION:
            if (!FirstPlace.seen) {
                FirstPlace = {true, event->motion.x, event->motion.y};
            } else if (std::abs(event->motion.x - FirstPlace.x) > RealMove || std::abs(event->motion.y - FirstPlace.y) > RealMove) {
                RequestStop(ExitDone);
            }
            break;
        default: break;
    }
    return 1;
}
}  // namespace

bool StartedAsScreenSaver() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return length > 4 && length < path.size() && _wcsicmp(path.c_str() + length - 4, L".scr") == 0;
}

HostOptionsResult ReadSaverArguments(int argc, char** argv, HostOptions& options, std::string& message) {
    const SaverCommand command = ReadCommand(argc, argv);
    uint64_t window = 0;
    if (command.letter == 'c' || command.letter == 'a') {
        // The settings' dialog as owner where it gave itself ("/c:1234"), else the desktop.
        if (!command.number.empty() && !ParseWindowId(command.number, window)) window = 0;
        const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
        if (command.letter == 'c') ShowSettings(IsWindow(owner) ? owner : nullptr);
        return HostOptionsResult::Done;
    }
    if (command.letter == 's' && command.number.empty()) {
        options.fullscreen = true;
        options.saverSound = SoundChosen();
    } else if (command.letter == 'p' && ParseWindowId(command.number, window)) {
        options.saverWindow = window;
    } else {
        message = MessageStart() + "a screensaver takes the screen saver settings' arguments: /s, /p WINDOW or /c, not " +
                  std::string(argc > 1 ? argv[1] : "") + (command.used == 3 ? std::string(" ") + argv[2] : "");
        return HostOptionsResult::Error;
    }
    // The rest are options, as the program takes them (the saver's own are kept over them).
    std::vector<char*> rest = {argv[0]};
    for (int i = command.used; i < argc; ++i) rest.push_back(argv[i]);
    HostOptions read;
    const HostOptionsResult result = ParseHostOptions(static_cast<int>(rest.size()), rest.data(), read, message);
    if (result != HostOptionsResult::Run) return result;
    read.screensaver = true;
    read.fullscreen = options.fullscreen;
    read.saverSound = options.saverSound;
    read.saverWindow = options.saverWindow;
    options = read;
    return HostOptionsResult::Run;
}

SDL_Window* OpenHandedOverWindow(const HostOptions& options, std::string& error) {
    if (!options.screensaver) return nullptr;
    if (options.saverWindow != 0) return OpenPreview(options.saverWindow, error);
    // Full screen: a window of its own, without the pointer, ended by the person coming back.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_AddEventWatch(EndsTheSaver, nullptr);
    return nullptr;
}

// SDL holds the system's own screen saver off while its windows show; a saver must not (the monitor's power saving follows it).
void SetSaverVideoHints(const HostOptions& options) {
    if (options.screensaver) SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

bool PlaysSound(const HostOptions& options) { return !options.screensaver || options.saverSound; }

// Windows ends a saver by its own input or by ending the process: no signal to take.
void TakeSigtermAsTheSaversEnd(const HostOptions&) {}
