// The PC keyboard for the page: the browser's key codes mapped as the window
// maps SDL's (window/pc_keymap.cpp, window/key_input.cpp); the keystroke itself
// comes from the firmware's rule in pc/keystroke.cpp.
#include "machine/web/web_keys.h"

#include <emscripten/emscripten.h>

#include <cstring>
#include <vector>

#include "machine/pc/pc_core.h"

namespace {
struct KeyRow {
    const char* code;
    uint8_t scanCode;
    char normal;
    char shifted;
    KeyKind kind;
};

constexpr KeyKind C = KeyKind::Character, E = KeyKind::Extended, P = KeyKind::Keypad;

// Every key that gives a keystroke, in the order of their scan codes within each kind.
constexpr KeyRow Keys[] = {
    {"Escape", 0x01, 0x1B, 0x1B, C},     {"Digit1", 0x02, '1', '!', C},    {"Digit2", 0x03, '2', '@', C},
    {"Digit3", 0x04, '3', '#', C},       {"Digit4", 0x05, '4', '$', C},    {"Digit5", 0x06, '5', '%', C},
    {"Digit6", 0x07, '6', '^', C},       {"Digit7", 0x08, '7', '&', C},    {"Digit8", 0x09, '8', '*', C},
    {"Digit9", 0x0A, '9', '(', C},       {"Digit0", 0x0B, '0', ')', C},    {"Minus", 0x0C, '-', '_', C},
    {"Equal", 0x0D, '=', '+', C},        {"Backspace", 0x0E, 0x08, 0x08, C},
    {"Tab", 0x0F, 0x09, 0x00, C},        {"KeyQ", 0x10, 'q', 'Q', C},      {"KeyW", 0x11, 'w', 'W', C},
    {"KeyE", 0x12, 'e', 'E', C},         {"KeyR", 0x13, 'r', 'R', C},      {"KeyT", 0x14, 't', 'T', C},
    {"KeyY", 0x15, 'y', 'Y', C},         {"KeyU", 0x16, 'u', 'U', C},      {"KeyI", 0x17, 'i', 'I', C},
    {"KeyO", 0x18, 'o', 'O', C},         {"KeyP", 0x19, 'p', 'P', C},      {"BracketLeft", 0x1A, '[', '{', C},
    {"BracketRight", 0x1B, ']', '}', C}, {"Enter", 0x1C, 0x0D, 0x0D, C},
    {"KeyA", 0x1E, 'a', 'A', C},         {"KeyS", 0x1F, 's', 'S', C},      {"KeyD", 0x20, 'd', 'D', C},
    {"KeyF", 0x21, 'f', 'F', C},         {"KeyG", 0x22, 'g', 'G', C},      {"KeyH", 0x23, 'h', 'H', C},
    {"KeyJ", 0x24, 'j', 'J', C},         {"KeyK", 0x25, 'k', 'K', C},      {"KeyL", 0x26, 'l', 'L', C},
    {"Semicolon", 0x27, ';', ':', C},    {"Quote", 0x28, '\'', '"', C},
    {"Backquote", 0x29, '`', '~', C},    {"Backslash", 0x2B, '\\', '|', C},
    {"KeyZ", 0x2C, 'z', 'Z', C},         {"KeyX", 0x2D, 'x', 'X', C},      {"KeyC", 0x2E, 'c', 'C', C},
    {"KeyV", 0x2F, 'v', 'V', C},         {"KeyB", 0x30, 'b', 'B', C},      {"KeyN", 0x31, 'n', 'N', C},
    {"KeyM", 0x32, 'm', 'M', C},         {"Comma", 0x33, ',', '<', C},     {"Period", 0x34, '.', '>', C},
    {"Slash", 0x35, '/', '?', C},        {"NumpadMultiply", 0x37, '*', '*', C},
    {"Space", 0x39, ' ', ' ', C},        {"NumpadSubtract", 0x4A, '-', '-', C},
    {"NumpadAdd", 0x4E, '+', '+', C},    {"NumpadEnter", 0x1C, 0x0D, 0x0D, C},
    {"NumpadDivide", 0x35, '/', '/', C},

    {"F1", 0x3B, 0, 0, E},          {"F2", 0x3C, 0, 0, E},         {"F3", 0x3D, 0, 0, E},
    {"F4", 0x3E, 0, 0, E},          {"F5", 0x3F, 0, 0, E},         {"F6", 0x40, 0, 0, E},
    {"F7", 0x41, 0, 0, E},          {"F8", 0x42, 0, 0, E},         {"F9", 0x43, 0, 0, E},
    {"F10", 0x44, 0, 0, E},         {"F11", 0x85, 0, 0, E},        {"F12", 0x86, 0, 0, E},
    {"Home", 0x47, 0, 0, E},        {"ArrowUp", 0x48, 0, 0, E},    {"PageUp", 0x49, 0, 0, E},
    {"ArrowLeft", 0x4B, 0, 0, E},   {"ArrowRight", 0x4D, 0, 0, E}, {"End", 0x4F, 0, 0, E},
    {"ArrowDown", 0x50, 0, 0, E},   {"PageDown", 0x51, 0, 0, E},   {"Insert", 0x52, 0, 0, E},
    {"Delete", 0x53, 0, 0, E},

    {"Numpad7", 0x47, '7', 0, P},   {"Numpad8", 0x48, '8', 0, P},  {"Numpad9", 0x49, '9', 0, P},
    {"Numpad4", 0x4B, '4', 0, P},   {"Numpad5", 0x4C, '5', 0, P},  {"Numpad6", 0x4D, '6', 0, P},
    {"Numpad1", 0x4F, '1', 0, P},   {"Numpad2", 0x50, '2', 0, P},  {"Numpad3", 0x51, '3', 0, P},
    {"Numpad0", 0x52, '0', 0, P},   {"NumpadDecimal", 0x53, '.', 0, P},
};

bool Is(const char* code, const char* name) { return std::strcmp(code, name) == 0; }

constexpr uint8_t NoLock = 0xFF;

struct InboxKey {
    PcKey stroke;     // scanCode 0: none
    uint8_t lockBit;  // a lock key went down: its KeyFlags bit; NoLock for none
};

// Ctrl and Alt are tracked per side, as the firmware's word keeps them.
struct HeldKeys {
    bool leftCtrl = false, rightCtrl = false, leftAlt = false, rightAlt = false;
};

struct WebKeyboard {
    std::vector<InboxKey> inbox;
    HeldKeys held;
    char code[32] = {};
};
WebKeyboard Board;

void Post(InboxKey key) {
    if (Board.inbox.size() < 64) Board.inbox.push_back(key);
}

void SetCtrlAndAlt() {
    SetKeyFlagBit(LeftCtrlBit, Board.held.leftCtrl);
    SetKeyFlagBit(CtrlBit, Board.held.leftCtrl || Board.held.rightCtrl);
    SetKeyFlagBit(LeftAltBit, Board.held.leftAlt);
    SetKeyFlagBit(AltBit, Board.held.leftAlt || Board.held.rightAlt);
}
}  // namespace

PcKey KeystrokeForCode(const char* code, uint16_t flags) {
    for (const KeyRow& row : Keys)
        if (Is(row.code, code)) return KeystrokeFor(row.scanCode, row.normal, row.shifted, row.kind, flags);
    return {0, 0};
}

void TakeInWebKeys() {
    std::vector<InboxKey> keys;
    keys.swap(Board.inbox);
    for (const InboxKey& key : keys) {
        if (key.lockBit != NoLock) PressLockKey(key.lockBit);
        if (key.stroke.scanCode != 0) PushKeystroke(key.stroke.scanCode, key.stroke.character);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_code() { return Board.code; }

extern "C" EMSCRIPTEN_KEEPALIVE int web_key(int down, int repeat) {
    Board.code[sizeof Board.code - 1] = '\0';
    const char* code = Board.code;
    auto lockKey = [&](uint8_t stateBit, uint8_t heldBit) {
        // The firmware flips the state and sets the lights itself, at the program's next pace point.
        if (down && !repeat) Post({{0, 0}, stateBit});
        SetKeyFlagBit(heldBit, down != 0);
        return KeyTaken;
    };
    if (Is(code, "ShiftLeft")) return SetKeyFlagBit(LeftShiftBit, down != 0), KeyTaken;
    if (Is(code, "ShiftRight")) return SetKeyFlagBit(RightShiftBit, down != 0), KeyTaken;
    if (Is(code, "ControlLeft") || Is(code, "ControlRight")) {
        (Is(code, "ControlLeft") ? Board.held.leftCtrl : Board.held.rightCtrl) = down != 0;
        SetCtrlAndAlt();
        return KeyTaken;
    }
    if (Is(code, "AltLeft") || Is(code, "AltRight")) {
        (Is(code, "AltLeft") ? Board.held.leftAlt : Board.held.rightAlt) = down != 0;
        SetCtrlAndAlt();
        return KeyTaken;
    }
    if (Is(code, "CapsLock")) return lockKey(CapsLockBit, CapsHeldBit);
    if (Is(code, "NumLock")) return lockKey(NumLockBit, NumHeldBit);
    if (Is(code, "ScrollLock")) return lockKey(ScrollLockBit, ScrollHeldBit);
    if (Is(code, "Insert")) {
        if (down && !repeat) KeyFlags().fetch_xor(static_cast<uint16_t>(1u << InsertBit));
        SetKeyFlagBit(InsertHeldBit, down != 0);
        // Insert is also a keystroke.
    }
    const PcKey stroke = KeystrokeForCode(code, KeyFlags().load());
    if (stroke.scanCode == 0) return 0;
    if (!down) return KeyTaken;
    Post({stroke, NoLock});
    return repeat ? KeyTaken : KeyTaken | KeyEndsScreen;
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_release_keys() {
    Board.held = HeldKeys{};
    SetCtrlAndAlt();
    for (const uint8_t bit : {RightShiftBit, LeftShiftBit, ScrollHeldBit, NumHeldBit, CapsHeldBit, InsertHeldBit})
        SetKeyFlagBit(bit, false);
}
