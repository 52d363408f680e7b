#include "machine/window/modifier_hold.h"

#include <cstddef>

namespace {
constexpr SDL_Scancode Modifiers[] = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT};
constexpr size_t ModifierCount = sizeof Modifiers / sizeof Modifiers[0];

// Each modifier's press held back, in the order they came, and those a host key took.
SDL_KeyboardEvent Held[ModifierCount];
size_t HeldCount = 0;
bool Taken[ModifierCount] = {};

int ModifierIndex(SDL_Scancode key) {
    for (size_t i = 0; i < ModifierCount; ++i)
        if (Modifiers[i] == key) return static_cast<int>(i);
    return -1;
}

int HeldAt(SDL_Scancode key) {
    for (size_t i = 0; i < HeldCount; ++i)
        if (Held[i].keysym.scancode == key) return static_cast<int>(i);
    return -1;
}

void DropHeld(size_t at) {
    for (size_t i = at; i + 1 < HeldCount; ++i) Held[i] = Held[i + 1];
    --HeldCount;
}

void HandOnHeld(void (*toMachine)(const SDL_KeyboardEvent&)) {
    for (size_t i = 0; i < HeldCount; ++i) toMachine(Held[i]);
    HeldCount = 0;
}
}  // namespace

void PassKeyEvent(const SDL_KeyboardEvent& event, bool hostKey, void (*toMachine)(const SDL_KeyboardEvent&)) {
    const SDL_Scancode key = event.keysym.scancode;
    const bool down = event.type == SDL_KEYDOWN;
    if (const int modifier = ModifierIndex(key); modifier >= 0) {
        const int held = HeldAt(key);
        if (Taken[modifier]) {
            // A host key's modifier stays the window's until it is let go, its repeats too.
            if (!down) Taken[modifier] = false;
            return;
        }
        if (down && held >= 0) return;   // its repeats wait with it
        if (down && !hostKey) {
            Held[HeldCount++] = event;
            return;
        }
        // Let go with nothing after it: the machine gets the press, then the release.
        if (held >= 0) {
            toMachine(Held[held]);
            DropHeld(static_cast<size_t>(held));
        }
        if (!hostKey) toMachine(event);
        return;
    }
    if (hostKey) {
        if (down)
            for (size_t i = 0; i < HeldCount; ++i) Taken[ModifierIndex(Held[i].keysym.scancode)] = true;
        if (down) HeldCount = 0;
        return;
    }
    HandOnHeld(toMachine);
    toMachine(event);
}

void ForgetHeldModifiers() {
    HeldCount = 0;
    for (bool& taken : Taken) taken = false;
}
