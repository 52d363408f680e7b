/*
 * Turns one SDL key event into changes of the shared key flags and entries in the inbox. Shift,
 * Ctrl, Alt and the held bits follow both press and release, while the inbox gets presses only.
 * Events must be handled in order, because a keystroke is looked up with the flags that earlier
 * events left.
 */
#include "machine/window/key_input.h"

#include "machine/pc/pc_core.h"
#include "machine/window/window_shared.h"

namespace {
void Post(InboxKey key) {
    std::lock_guard<std::mutex> hold(Inbox.lock);
    // With 64 entries waiting, a further keystroke or lock press is dropped.
    if (Inbox.keys.size() < 64) Inbox.keys.push_back(key);
}

// Marks an inbox entry as a plain keystroke; lock entries carry their state bit here instead.
constexpr uint8_t NoLock = 0xFF;
}  // namespace

bool HandleMachineKey(ModifierKeys& keys, const SDL_KeyboardEvent& event) {
    const bool down = event.type == SDL_KEYDOWN;
    const SDL_Scancode key = event.keysym.scancode;
    auto lockKey = [&](uint8_t stateBit, uint8_t heldBit) {
        // The firmware flips the state and sets the lights itself, on the program's thread.
        if (down && !event.repeat) Post({{0, 0}, stateBit});
        SetKeyFlagBit(heldBit, down);
        return false;
    };
    switch (key) {
        case SDL_SCANCODE_LSHIFT: SetKeyFlagBit(LeftShiftBit, down); return false;
        case SDL_SCANCODE_RSHIFT: SetKeyFlagBit(RightShiftBit, down); return false;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            (key == SDL_SCANCODE_LCTRL ? keys.leftCtrl : keys.rightCtrl) = down;
            SetKeyFlagBit(LeftCtrlBit, keys.leftCtrl);
            // With both Ctrl keys down, releasing the right one gives true || false, so CtrlBit
            // stays set.
            SetKeyFlagBit(CtrlBit, keys.leftCtrl || keys.rightCtrl);
            return false;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            (key == SDL_SCANCODE_LALT ? keys.leftAlt : keys.rightAlt) = down;
            SetKeyFlagBit(LeftAltBit, keys.leftAlt);
            SetKeyFlagBit(AltBit, keys.leftAlt || keys.rightAlt);
            return false;
        case SDL_SCANCODE_CAPSLOCK: return lockKey(CapsLockBit, CapsHeldBit);
        case SDL_SCANCODE_NUMLOCKCLEAR: return lockKey(NumLockBit, NumHeldBit);
        case SDL_SCANCODE_SCROLLLOCK: return lockKey(ScrollLockBit, ScrollHeldBit);
        case SDL_SCANCODE_INSERT:
            // Auto-repeat is skipped, or holding Insert would keep flipping its state.
            if (down && !event.repeat) KeyFlags().fetch_xor(static_cast<uint16_t>(1u << InsertBit));
            SetKeyFlagBit(InsertHeldBit, down);
            break;  // Insert is also a keystroke
        default: break;
    }
    if (!down) return false;
    const PcKey stroke = KeystrokeFor(key, KeyFlags().load());
    if (stroke.scanCode != 0) Post({stroke, NoLock});
    // Repeats are still posted above but return false; a fresh press returns true even without a
    // keystroke.
    return !event.repeat;
}
