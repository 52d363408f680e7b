// The hosts' own keys: a key with Ctrl or Alt that the show never sees. One
// table that the window (window_loop.cpp) and the page (web_keys.cpp, and the
// page's script through tools/page_constants.cpp) act from, and that the help,
// the README's key lines and the Windows zip's README.txt are made from.
#pragma once

#include <cstdint>
#include <string>

// What a host key does. The page is told the number (web_key's answer), so the
// first ones keep their numbers.
enum class HostAction : int { None, Quit, Pause, Mute, VolumeDown, VolumeUp, Fullscreen, Screenshot };

// The keys, named as the help writes them; the browser's KeyboardEvent.code is the same name.
enum class HostKeyName : uint8_t { Enter, F5, F8, F9, F10, F11, F12, Pause };
constexpr const char* KeyName(HostKeyName key) {
    constexpr const char* Names[] = {"Enter", "F5", "F8", "F9", "F10", "F11", "F12", "Pause"};
    return Names[static_cast<int>(key)];
}

// The modifier a host key needs (the page is told these numbers too), and the hosts that have it.
constexpr int ModifierCtrl = 1, ModifierAlt = 2, ModifierMeta = 4;
constexpr uint8_t InTheWindow = 1, OnThePage = 2;

// The volume keys' step, of 100.
constexpr int VolumeStep = 10;

struct HostKey {
    HostKeyName key;
    int modifier;         // ModifierCtrl or ModifierAlt
    HostAction action;
    uint8_t hosts;        // InTheWindow, OnThePage
    // What it does, as the help says it (PROGRAM: the program's name as its files begin with it);
    // nullptr: the line above's, which names this key beside its own.
    const char* help;
};

// DOSBox Staging's keys where it has one; Alt+Pause and Ctrl+F8 both pause,
// for keyboards without a Pause key. Shift may be held too.
inline constexpr HostKey HostKeys[] = {
    {HostKeyName::Enter, ModifierAlt, HostAction::Fullscreen, InTheWindow, "fullscreen on and off"},
    {HostKeyName::F5, ModifierCtrl, HostAction::Screenshot, InTheWindow,
     "a screenshot, PROGRAM-screenshot-N.png, in the current folder (your home folder when the show was started "
     "from a menu)"},
    {HostKeyName::F9, ModifierCtrl, HostAction::Quit, InTheWindow | OnThePage, "quits, finishing the files as when the window is closed"},
    {HostKeyName::Pause, ModifierAlt, HostAction::Pause, InTheWindow | OnThePage, "pauses or resumes: the show and its sound stop"},
    {HostKeyName::F8, ModifierCtrl, HostAction::Pause, InTheWindow | OnThePage, nullptr},
    {HostKeyName::F10, ModifierCtrl, HostAction::Mute, InTheWindow | OnThePage, "mutes or unmutes the sound"},
    {HostKeyName::F11, ModifierCtrl, HostAction::VolumeDown, InTheWindow | OnThePage, "the sound's volume down or up by 10 (of 100)"},
    {HostKeyName::F12, ModifierCtrl, HostAction::VolumeUp, InTheWindow | OnThePage, nullptr},
};
static_assert(HostKeys[0].help != nullptr, "the first line of the keys says what they do");

// "Ctrl+F9", as the help and the READMEs name a host key.
inline std::string HostKeyWords(const HostKey& row) {
    return std::string(row.modifier == ModifierCtrl ? "Ctrl+" : "Alt+") + KeyName(row.key);
}

// Every key that does `action` on `host`, in the table's order: "Alt+Pause or Ctrl+F8".
inline std::string HostKeysWords(HostAction action, uint8_t host) {
    std::string words;
    for (const HostKey& row : HostKeys) {
        if (row.action != action || (row.hosts & host) == 0) continue;
        if (!words.empty()) words += " or ";
        words += HostKeyWords(row);
    }
    return words;
}
