// The keyboard firmware's side of a key event: the held keys and the inbox.
#include "machine/pc/key_events.h"

#include <mutex>
#include <vector>

#include "machine/pc/key_bits.h"
#include "machine/pc/keystroke.h"
#include "machine/pc/pc_core.h"

namespace {
// The two characters, the kind and the current flags all go to KeystrokeFor, which makes the
// stroke from them. Scan codes are not unique: Home and Pad7 are both 0x47 and differ in their
// kind and characters.
struct KeyRow {
    PcKeyName key;
    uint8_t scanCode;
    char normal;
    char shifted;
    KeyKind kind;
};

constexpr KeyKind C = KeyKind::Character, E = KeyKind::Extended, P = KeyKind::Keypad;

// Every key that gives a keystroke, in the order of PcKeyName.
constexpr KeyRow Keys[] = {
    {PcKeyName::Escape, 0x01, 0x1B, 0x1B, C},
    {PcKeyName::Digit1, 0x02, '1', '!', C},
    {PcKeyName::Digit2, 0x03, '2', '@', C},
    {PcKeyName::Digit3, 0x04, '3', '#', C},
    {PcKeyName::Digit4, 0x05, '4', '$', C},
    {PcKeyName::Digit5, 0x06, '5', '%', C},
    {PcKeyName::Digit6, 0x07, '6', '^', C},
    {PcKeyName::Digit7, 0x08, '7', '&', C},
    {PcKeyName::Digit8, 0x09, '8', '*', C},
    {PcKeyName::Digit9, 0x0A, '9', '(', C},
    {PcKeyName::Digit0, 0x0B, '0', ')', C},
    {PcKeyName::Minus, 0x0C, '-', '_', C},
    {PcKeyName::Equals, 0x0D, '=', '+', C},
    {PcKeyName::Backspace, 0x0E, 0x08, 0x08, C},
    {PcKeyName::Tab, 0x0F, 0x09, 0x00, C},
    {PcKeyName::Q, 0x10, 'q', 'Q', C},
    {PcKeyName::W, 0x11, 'w', 'W', C},
    {PcKeyName::E, 0x12, 'e', 'E', C},
    {PcKeyName::R, 0x13, 'r', 'R', C},
    {PcKeyName::T, 0x14, 't', 'T', C},
    {PcKeyName::Y, 0x15, 'y', 'Y', C},
    {PcKeyName::U, 0x16, 'u', 'U', C},
    {PcKeyName::I, 0x17, 'i', 'I', C},
    {PcKeyName::O, 0x18, 'o', 'O', C},
    {PcKeyName::P, 0x19, 'p', 'P', C},
    {PcKeyName::LeftBracket, 0x1A, '[', '{', C},
    {PcKeyName::RightBracket, 0x1B, ']', '}', C},
    {PcKeyName::Enter, 0x1C, 0x0D, 0x0D, C},
    {PcKeyName::A, 0x1E, 'a', 'A', C},
    {PcKeyName::S, 0x1F, 's', 'S', C},
    {PcKeyName::D, 0x20, 'd', 'D', C},
    {PcKeyName::F, 0x21, 'f', 'F', C},
    {PcKeyName::G, 0x22, 'g', 'G', C},
    {PcKeyName::H, 0x23, 'h', 'H', C},
    {PcKeyName::J, 0x24, 'j', 'J', C},
    {PcKeyName::K, 0x25, 'k', 'K', C},
    {PcKeyName::L, 0x26, 'l', 'L', C},
    {PcKeyName::Semicolon, 0x27, ';', ':', C},
    {PcKeyName::Apostrophe, 0x28, '\'', '"', C},
    {PcKeyName::Grave, 0x29, '`', '~', C},
    {PcKeyName::Backslash, 0x2B, '\\', '|', C},
    {PcKeyName::Z, 0x2C, 'z', 'Z', C},
    {PcKeyName::X, 0x2D, 'x', 'X', C},
    {PcKeyName::C, 0x2E, 'c', 'C', C},
    {PcKeyName::V, 0x2F, 'v', 'V', C},
    {PcKeyName::B, 0x30, 'b', 'B', C},
    {PcKeyName::N, 0x31, 'n', 'N', C},
    {PcKeyName::M, 0x32, 'm', 'M', C},
    {PcKeyName::Comma, 0x33, ',', '<', C},
    {PcKeyName::Period, 0x34, '.', '>', C},
    {PcKeyName::Slash, 0x35, '/', '?', C},
    {PcKeyName::PadMultiply, 0x37, '*', '*', C},
    {PcKeyName::Space, 0x39, ' ', ' ', C},
    {PcKeyName::PadMinus, 0x4A, '-', '-', C},
    {PcKeyName::PadPlus, 0x4E, '+', '+', C},
    {PcKeyName::PadEnter, 0x1C, 0x0D, 0x0D, C},
    {PcKeyName::PadDivide, 0x35, '/', '/', C},
    {PcKeyName::F1, 0x3B, 0, 0, E},
    {PcKeyName::F2, 0x3C, 0, 0, E},
    {PcKeyName::F3, 0x3D, 0, 0, E},
    {PcKeyName::F4, 0x3E, 0, 0, E},
    {PcKeyName::F5, 0x3F, 0, 0, E},
    {PcKeyName::F6, 0x40, 0, 0, E},
    {PcKeyName::F7, 0x41, 0, 0, E},
    {PcKeyName::F8, 0x42, 0, 0, E},
    {PcKeyName::F9, 0x43, 0, 0, E},
    {PcKeyName::F10, 0x44, 0, 0, E},
    {PcKeyName::F11, 0x85, 0, 0, E},
    {PcKeyName::F12, 0x86, 0, 0, E},
    {PcKeyName::Home, 0x47, 0, 0, E},
    {PcKeyName::Up, 0x48, 0, 0, E},
    {PcKeyName::PageUp, 0x49, 0, 0, E},
    {PcKeyName::Left, 0x4B, 0, 0, E},
    {PcKeyName::Right, 0x4D, 0, 0, E},
    {PcKeyName::End, 0x4F, 0, 0, E},
    {PcKeyName::Down, 0x50, 0, 0, E},
    {PcKeyName::PageDown, 0x51, 0, 0, E},
    {PcKeyName::Insert, 0x52, 0, 0, E},
    {PcKeyName::Delete, 0x53, 0, 0, E},
    {PcKeyName::Pad7, 0x47, '7', 0, P},
    {PcKeyName::Pad8, 0x48, '8', 0, P},
    {PcKeyName::Pad9, 0x49, '9', 0, P},
    {PcKeyName::Pad4, 0x4B, '4', 0, P},
    {PcKeyName::Pad5, 0x4C, '5', 0, P},
    {PcKeyName::Pad6, 0x4D, '6', 0, P},
    {PcKeyName::Pad1, 0x4F, '1', 0, P},
    {PcKeyName::Pad2, 0x50, '2', 0, P},
    {PcKeyName::Pad3, 0x51, '3', 0, P},
    {PcKeyName::Pad0, 0x52, '0', 0, P},
    {PcKeyName::PadPeriod, 0x53, '.', 0, P},
};
constexpr size_t KeystrokeKeys = sizeof Keys / sizeof Keys[0];

// PcKeyEvent uses the enum value as the index into Keys, so a row out of place would give another
// key's stroke. Q, for instance, has the value 15 and must be Keys[15].
constexpr bool InNameOrder() {
    for (size_t i = 0; i < KeystrokeKeys; ++i)
        if (static_cast<size_t>(Keys[i].key) != i) return false;
    // LeftShift is the first key without a row, so its value must equal the row count, 90. A key
    // put into the enum before it without a row stops the build.
    return static_cast<size_t>(PcKeyName::LeftShift) == KeystrokeKeys;
}
static_assert(InNameOrder(), "a row for each keystroke key, in the order of PcKeyName, before the shift and lock keys");

// Bit numbers of KeyFlags run from 0 to 15, so 0xFF cannot be mistaken for one.
constexpr uint8_t NoLock = 0xFF;

// An entry carries one of two things: a lock key comes with an empty stroke, a keystroke with
// NoLock. Sharing one list keeps both in the order they were pressed.
struct InboxKey {
    PcKey stroke;     // scanCode 0: none
    uint8_t lockBit;  // a lock key went down: its KeyFlags bit; NoLock for none
};

// The lock keys and keystrokes on their way to the program's thread.
struct KeyInbox {
    std::mutex lock;
    std::vector<InboxKey> keys;
};
KeyInbox Inbox;

// Ctrl and Alt are held per side, as the firmware's word keeps them. The host's key thread only.
struct HeldKeys {
    bool leftCtrl = false, rightCtrl = false, leftAlt = false, rightAlt = false;
};
HeldKeys Held;

void Post(InboxKey key) {
    std::lock_guard<std::mutex> hold(Inbox.lock);
    // With 64 entries waiting, a new one is dropped and the older ones stay, so the inbox cannot
    // grow without end while the program's thread is not taking keys in.
    if (Inbox.keys.size() < 64) Inbox.keys.push_back(key);
}

// Works out all four bits afresh from Held, because CtrlBit and AltBit each stand for two keys.
// With both Ctrl keys down, letting go of the left one clears LeftCtrlBit, but CtrlBit stays set
// through rightCtrl.
void SetCtrlAndAlt() {
    SetKeyFlagBit(LeftCtrlBit, Held.leftCtrl);
    SetKeyFlagBit(CtrlBit, Held.leftCtrl || Held.rightCtrl);
    SetKeyFlagBit(LeftAltBit, Held.leftAlt);
    SetKeyFlagBit(AltBit, Held.leftAlt || Held.rightAlt);
}

// Splits a lock key in two: the held bit follows the key at once, while the change of state is
// posted for TakeInKeyInbox. Only the first press posts, so holding the key does not flip the
// state again and again.
int LockKey(uint8_t stateBit, uint8_t heldBit, bool down, bool repeat) {
    // The firmware flips the state and sets the lights itself, on the program's thread.
    if (down && !repeat) Post({{0, 0}, stateBit});
    SetKeyFlagBit(heldBit, down);
    return KeyTaken;
}
}  // namespace

// Shift, Ctrl, Alt and the lock keys are finished inside the switch. The others fall through to
// the table, where a press becomes a stroke in the inbox.
int PcKeyEvent(PcKeyName key, bool down, bool repeat) {
    switch (key) {
        case PcKeyName::LeftShift: SetKeyFlagBit(LeftShiftBit, down); return KeyTaken;
        case PcKeyName::RightShift: SetKeyFlagBit(RightShiftBit, down); return KeyTaken;
        case PcKeyName::LeftCtrl: Held.leftCtrl = down; SetCtrlAndAlt(); return KeyTaken;
        case PcKeyName::RightCtrl: Held.rightCtrl = down; SetCtrlAndAlt(); return KeyTaken;
        case PcKeyName::LeftAlt: Held.leftAlt = down; SetCtrlAndAlt(); return KeyTaken;
        case PcKeyName::RightAlt: Held.rightAlt = down; SetCtrlAndAlt(); return KeyTaken;
        case PcKeyName::CapsLock: return LockKey(CapsLockBit, CapsHeldBit, down, repeat);
        case PcKeyName::NumLock: return LockKey(NumLockBit, NumHeldBit, down, repeat);
        case PcKeyName::ScrollLock: return LockKey(ScrollLockBit, ScrollHeldBit, down, repeat);
        case PcKeyName::Insert:
            // The flip is one atomic step, as the program's thread may change other bits of the
            // word meanwhile. Auto-repeat does not flip it, though each repeat still posts a
            // stroke below.
            if (down && !repeat) KeyFlags().fetch_xor(static_cast<uint16_t>(1u << InsertBit));
            SetKeyFlagBit(InsertHeldBit, down);
            break;  // Insert is also a keystroke
        default: break;
    }
    const size_t index = static_cast<size_t>(key);
    // The switch has already returned for the keys from LeftShift on, so this stops only values
    // outside the enum from reading past the table.
    if (index >= KeystrokeKeys) return 0;
    if (!down) return KeyTaken;
    const KeyRow& row = Keys[index];
    // The flags are read at the press, not when the inbox is emptied, so letting go of Shift
    // before then does not change the stroke.
    Post({KeystrokeFor(row.scanCode, row.normal, row.shifted, row.kind, KeyFlags().load()), NoLock});
    return repeat ? KeyTaken : KeyTaken | KeyEndsScreen;
}

// Clearing Held first makes SetCtrlAndAlt drop its four bits; the loop clears the other held keys.
// The Scroll, Num, Caps and Insert states stay as they are, and so do strokes already in the
// inbox.
void ReleaseHeldKeys() {
    Held = HeldKeys{};
    SetCtrlAndAlt();
    for (const uint8_t bit : {RightShiftBit, LeftShiftBit, ScrollHeldBit, NumHeldBit, CapsHeldBit, InsertHeldBit}) SetKeyFlagBit(bit, false);
}

void TakeInKeyInbox() {
    std::vector<InboxKey> keys;
    {
        std::lock_guard<std::mutex> hold(Inbox.lock);
        // The swap empties the inbox in one short step, so the host's key thread does not wait
        // while the keys are worked through below. Keys posted after it stay for the next call.
        keys.swap(Inbox.keys);
    }
    for (const InboxKey& key : keys) {
        if (key.lockBit != NoLock) PressLockKey(key.lockBit);
        // PushKeystroke refuses a key when 15 are already waiting. Its answer is not used here, so
        // such a key is lost rather than tried again.
        if (key.stroke.scanCode != 0) PushKeystroke(key.stroke.scanCode, key.stroke.character);
    }
}
