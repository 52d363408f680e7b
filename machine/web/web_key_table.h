// The page's keys in one table each, read by web_keys.cpp and by the page's
// script (tools/page_constants.cpp writes them into its constants module):
// the browser's names of the keys (KeyboardEvent.code, the key's place
// whatever the layout) to the PC keyboard's keys, and the page's own host keys.
#pragma once

#include "machine/pc/key_events.h"

// The page's own keys, the window's too: a key with Ctrl or Alt that the show
// never sees. web_key answers the action in the bits above HostKeyShift.
enum class PageKeyAction : int { None, Quit, Pause, Mute, VolumeDown, VolumeUp };
constexpr int HostKeyShift = 4;
// The modifiers held, as web_key takes them.
constexpr int ModifierCtrl = 1, ModifierAlt = 2, ModifierMeta = 4;
// The volume keys' step, of 100.
constexpr int PageVolumeStep = 10;

inline constexpr HostKeyRow<const char*> PageKeys[] = {
    {"Escape", PcKeyName::Escape},
    {"Digit1", PcKeyName::Digit1},
    {"Digit2", PcKeyName::Digit2},
    {"Digit3", PcKeyName::Digit3},
    {"Digit4", PcKeyName::Digit4},
    {"Digit5", PcKeyName::Digit5},
    {"Digit6", PcKeyName::Digit6},
    {"Digit7", PcKeyName::Digit7},
    {"Digit8", PcKeyName::Digit8},
    {"Digit9", PcKeyName::Digit9},
    {"Digit0", PcKeyName::Digit0},
    {"Minus", PcKeyName::Minus},
    {"Equal", PcKeyName::Equals},
    {"Backspace", PcKeyName::Backspace},
    {"Tab", PcKeyName::Tab},
    {"KeyQ", PcKeyName::Q},
    {"KeyW", PcKeyName::W},
    {"KeyE", PcKeyName::E},
    {"KeyR", PcKeyName::R},
    {"KeyT", PcKeyName::T},
    {"KeyY", PcKeyName::Y},
    {"KeyU", PcKeyName::U},
    {"KeyI", PcKeyName::I},
    {"KeyO", PcKeyName::O},
    {"KeyP", PcKeyName::P},
    {"BracketLeft", PcKeyName::LeftBracket},
    {"BracketRight", PcKeyName::RightBracket},
    {"Enter", PcKeyName::Enter},
    {"KeyA", PcKeyName::A},
    {"KeyS", PcKeyName::S},
    {"KeyD", PcKeyName::D},
    {"KeyF", PcKeyName::F},
    {"KeyG", PcKeyName::G},
    {"KeyH", PcKeyName::H},
    {"KeyJ", PcKeyName::J},
    {"KeyK", PcKeyName::K},
    {"KeyL", PcKeyName::L},
    {"Semicolon", PcKeyName::Semicolon},
    {"Quote", PcKeyName::Apostrophe},
    {"Backquote", PcKeyName::Grave},
    {"Backslash", PcKeyName::Backslash},
    {"KeyZ", PcKeyName::Z},
    {"KeyX", PcKeyName::X},
    {"KeyC", PcKeyName::C},
    {"KeyV", PcKeyName::V},
    {"KeyB", PcKeyName::B},
    {"KeyN", PcKeyName::N},
    {"KeyM", PcKeyName::M},
    {"Comma", PcKeyName::Comma},
    {"Period", PcKeyName::Period},
    {"Slash", PcKeyName::Slash},
    {"NumpadMultiply", PcKeyName::PadMultiply},
    {"Space", PcKeyName::Space},
    {"NumpadSubtract", PcKeyName::PadMinus},
    {"NumpadAdd", PcKeyName::PadPlus},
    {"NumpadEnter", PcKeyName::PadEnter},
    {"NumpadDivide", PcKeyName::PadDivide},
    {"F1", PcKeyName::F1},
    {"F2", PcKeyName::F2},
    {"F3", PcKeyName::F3},
    {"F4", PcKeyName::F4},
    {"F5", PcKeyName::F5},
    {"F6", PcKeyName::F6},
    {"F7", PcKeyName::F7},
    {"F8", PcKeyName::F8},
    {"F9", PcKeyName::F9},
    {"F10", PcKeyName::F10},
    {"F11", PcKeyName::F11},
    {"F12", PcKeyName::F12},
    {"Home", PcKeyName::Home},
    {"ArrowUp", PcKeyName::Up},
    {"PageUp", PcKeyName::PageUp},
    {"ArrowLeft", PcKeyName::Left},
    {"ArrowRight", PcKeyName::Right},
    {"End", PcKeyName::End},
    {"ArrowDown", PcKeyName::Down},
    {"PageDown", PcKeyName::PageDown},
    {"Insert", PcKeyName::Insert},
    {"Delete", PcKeyName::Delete},
    {"Numpad7", PcKeyName::Pad7},
    {"Numpad8", PcKeyName::Pad8},
    {"Numpad9", PcKeyName::Pad9},
    {"Numpad4", PcKeyName::Pad4},
    {"Numpad5", PcKeyName::Pad5},
    {"Numpad6", PcKeyName::Pad6},
    {"Numpad1", PcKeyName::Pad1},
    {"Numpad2", PcKeyName::Pad2},
    {"Numpad3", PcKeyName::Pad3},
    {"Numpad0", PcKeyName::Pad0},
    {"NumpadDecimal", PcKeyName::PadPeriod},
    {"ShiftLeft", PcKeyName::LeftShift},
    {"ShiftRight", PcKeyName::RightShift},
    {"ControlLeft", PcKeyName::LeftCtrl},
    {"ControlRight", PcKeyName::RightCtrl},
    {"AltLeft", PcKeyName::LeftAlt},
    {"AltRight", PcKeyName::RightAlt},
    {"CapsLock", PcKeyName::CapsLock},
    {"NumLock", PcKeyName::NumLock},
    {"ScrollLock", PcKeyName::ScrollLock},
};
static_assert(NamesEveryKey(PageKeys), "every key of the PC keyboard has its name in the table");

// The host's keys, as the window has them (DOSBox Staging's where it has one); Alt+Pause and
// Ctrl+F8 both pause, for keyboards without a Pause key. Shift may be held too.
struct HostKeyRowOfPage {
    const char* code;
    int modifier;
    PageKeyAction action;
    const char* keys;  // for the help
    const char* help;
};
inline constexpr HostKeyRowOfPage PageHostKeys[] = {
    {"F9", ModifierCtrl, PageKeyAction::Quit, "Ctrl+F9", "ends the run, as the window's close does"},
    {"Pause", ModifierAlt, PageKeyAction::Pause, "Alt+Pause", "pauses the show (its clock and sound) or goes on"},
    {"F8", ModifierCtrl, PageKeyAction::Pause, "Ctrl+F8", "the same, for a keyboard without Pause"},
    {"F10", ModifierCtrl, PageKeyAction::Mute, "Ctrl+F10", "mutes the sound or turns it on again"},
    {"F11", ModifierCtrl, PageKeyAction::VolumeDown, "Ctrl+F11", "the sound's volume 10 down (0-100)"},
    {"F12", ModifierCtrl, PageKeyAction::VolumeUp, "Ctrl+F12", "the sound's volume 10 up"},
};
