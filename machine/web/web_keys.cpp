// The page's keyboard into the machine: the browser's names of the keys
// (KeyboardEvent.code, the key's place whatever the layout) to the PC
// keyboard's keys, whose events the keyboard firmware takes (machine/pc/key_events.h).
#include "machine/web/web_keys.h"

#include <emscripten/emscripten.h>

#include <cstring>

#include "machine/pc/key_events.h"

namespace {
constexpr HostKeyRow<const char*> PageKeys[] = {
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
constexpr HostKeyRowOfPage HostKeys[] = {
    {"F9", ModifierCtrl, PageKeyAction::Quit, "Ctrl+F9", "ends the run, as the window's close does"},
    {"Pause", ModifierAlt, PageKeyAction::Pause, "Alt+Pause", "pauses the show (its clock and sound) or goes on"},
    {"F8", ModifierCtrl, PageKeyAction::Pause, "Ctrl+F8", "the same, for a keyboard without Pause"},
    {"F10", ModifierCtrl, PageKeyAction::Mute, "Ctrl+F10", "mutes the sound or turns it on again"},
    {"F11", ModifierCtrl, PageKeyAction::VolumeDown, "Ctrl+F11", "the sound's volume 10 down (0-100)"},
    {"F12", ModifierCtrl, PageKeyAction::VolumeUp, "Ctrl+F12", "the sound's volume 10 up"},
};

// Where the page writes a key's code before it calls web_key.
char Code[32] = {};
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_code() { return Code; }

std::string PageKeysHelp() {
    std::string help;
    for (const HostKeyRowOfPage& row : HostKeys) {
        const std::string keys = row.keys;
        help += "  " + keys + std::string(keys.size() < 26 ? 26 - keys.size() : 1, ' ') + row.help + "\n";
    }
    return help;
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_key(int down, int repeat, int modifiers) {
    Code[sizeof Code - 1] = '\0';
    // Exactly the host key's modifier, Ctrl or Alt, not both, and no Meta: Ctrl+Alt+F9 stays the show's.
    const int held = modifiers & (ModifierCtrl | ModifierAlt | ModifierMeta);
    for (const HostKeyRowOfPage& row : HostKeys)
        if (held == row.modifier && std::strcmp(row.code, Code) == 0)
            return (static_cast<int>(row.action) << HostKeyShift) | KeyTaken;
    for (const HostKeyRow<const char*>& row : PageKeys)
        if (std::strcmp(row.name, Code) == 0) return PcKeyEvent(row.key, down != 0, repeat != 0);
    return 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_release_keys() { ReleaseHeldKeys(); }
