// The window's desktop on Windows: what X11 needs (x_display.h, x_errors_posix.cpp)
// Windows does not, and the keyboard's lock lights are set by its lock keys.
// The screensaver is screensaver_windows.cpp.
#include <windows.h>

#include <SDL2/SDL.h>

#include "machine/pc/key_bits.h"
#include "machine/window/desktop_lights.h"
#include "machine/window/window_view.h"
#include "machine/window/x_display.h"

std::string ChooseVideoDriver() { return {}; }
bool XServerHandsOutCard(SDL_Window*) { return true; }
bool ShownWindowSize(SDL_Window*, int&, int&) { return false; }
void WatchXWindow(SDL_Window*) {}
void* XDisplayToSync(SDL_Window*) { return nullptr; }
void SyncX(void*) {}
void WatchXErrors() {}
void QuietXErrors() {}


// A lamp is lit by its key's toggle state; the key is pressed and released where the state differs.
bool SetDesktopLockLights(SDL_Window*, uint8_t lights) {
    const struct {
        int key;
        uint8_t light;
    } locks[] = {{VK_NUMLOCK, NumLight}, {VK_CAPITAL, CapsLight}, {VK_SCROLL, ScrollLight}};
    INPUT presses[6] = {};
    UINT count = 0;
    for (const auto& lock : locks) {
        const bool on = (GetKeyState(lock.key) & 1) != 0;
        if (on == ((lights & lock.light) != 0)) continue;
        for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT& press = presses[count++];
            press.type = INPUT_KEYBOARD;
            press.ki.wVk = static_cast<WORD>(lock.key);
            press.ki.dwFlags = up | (lock.key == VK_NUMLOCK ? KEYEVENTF_EXTENDEDKEY : 0);
        }
    }
    return count == 0 || SendInput(count, presses, sizeof(INPUT)) == count;
}
