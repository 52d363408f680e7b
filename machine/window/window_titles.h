// The window's titles. Those that name a host key take its words from the
// host keys' table, as the help does.
#pragma once

#include <string>

#include "machine/run/host_keys.h"

constexpr const char* WindowTitle = "KORVEL";
constexpr const char* EndedWindowTitle = "KORVEL - the show has ended: press a key or close the window";

inline std::string PausedWindowTitle() {
    return std::string(WindowTitle) + " - paused: " + HostKeysWords(HostAction::Pause, InTheWindow) + " resumes";
}
inline std::string MutedWindowTitle() {
    return std::string(WindowTitle) + " - muted: " + HostKeysWords(HostAction::Mute, InTheWindow) + " for sound";
}
