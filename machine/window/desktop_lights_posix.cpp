#include "machine/window/desktop_lights.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "machine/pc/key_bits.h"

bool SetDesktopLockLights(SDL_Window* window, uint8_t lights) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // Num and Caps Lock are lock modifiers: setting them lights their lamps.
    const unsigned int num = XkbKeysymToModifiers(display, XK_Num_Lock);
    const unsigned int caps = LockMask;
    const unsigned int on = ((lights & NumLight) ? num : 0) | ((lights & CapsLight) ? caps : 0);
    if (!XkbLockModifiers(display, XkbUseCoreKbd, num | caps, on)) return false;
    // Scroll Lock is no modifier; its lamp is a named indicator.
    const Atom scroll = XInternAtom(display, "Scroll Lock", False);
    XkbSetNamedIndicator(display, XkbUseCoreKbd, scroll, True, (lights & ScrollLight) ? True : False, nullptr);
    XFlush(display);
    return true;
}
