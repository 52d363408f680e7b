// A key of the PC keyboard going down or up, as the keyboard firmware takes it,
// for every host: Shift, Ctrl and Alt (per side) change KeyFlags at once; a
// lock key and a keystroke wait in an inbox that the program's thread takes in
// at its next pace point (the lock key flips its state and sets the lights
// there, as the firmware did); Insert flips its state and is a keystroke too.
// A host keeps only a table from its own names of the keys to these.
//
// Threads: PcKeyEvent and ReleaseHeldKeys on the thread that takes the host's
// keys (the window's, the page's); TakeInKeyInbox on the program's thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The keys of the PC keyboard with a US layout of the time.
enum class PcKeyName : uint8_t {
    Escape, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0, Minus, Equals,
    Backspace, Tab, Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket, Enter, A, S, D, F, G, H, J, K, L,
    Semicolon, Apostrophe, Grave, Backslash, Z, X, C, V, B, N, M, Comma, Period, Slash, PadMultiply, Space,
    PadMinus, PadPlus, PadEnter, PadDivide, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, Home, Up, PageUp,
    Left, Right, End, Down, PageDown, Insert, Delete, Pad7, Pad8, Pad9, Pad4, Pad5, Pad6, Pad1, Pad2, Pad3,
    Pad0, PadPeriod, LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, CapsLock, NumLock,
    ScrollLock,
};

constexpr size_t PcKeyCount = static_cast<size_t>(PcKeyName::ScrollLock) + 1;

// One row of a host's table of keys: the host's name of a key, and which key it is.
template <typename HostName>
struct HostKeyRow {
    HostName name;
    PcKeyName key;
};

// A host's table names every key of the PC keyboard: for a static_assert beside it.
template <typename HostName, size_t N>
constexpr bool NamesEveryKey(const HostKeyRow<HostName> (&rows)[N]) {
    for (size_t key = 0; key < PcKeyCount; ++key) {
        bool named = false;
        for (const HostKeyRow<HostName>& row : rows) named = named || static_cast<size_t>(row.key) == key;
        if (!named) return false;
    }
    return true;
}

// What PcKeyEvent answers, as bits.
constexpr int KeyTaken = 1;       // the machine's key: the host keeps it from acting on it
constexpr int KeyEndsScreen = 2;  // a keystroke went down, not by auto-repeat: it may end a screen left standing

// The key went down (or up); repeat for the host's auto-repeat of a held key.
int PcKeyEvent(PcKeyName key, bool down, bool repeat);
// The host lost the keyboard (another window has it): every held key goes up.
void ReleaseHeldKeys();
// Program's thread: the lock keys and keystrokes that came since the last call go into the machine.
void TakeInKeyInbox();
