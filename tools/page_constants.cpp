// Writes the page script's constants module (page_constants.mjs) from the
// machine's own headers, so that the page holds no copy of a number the
// program has: the sound's rate and the timer's, the lights' strip and bits,
// the key answers' bits, the page's key table and host keys.
//
//   page_constants > page_constants.mjs
#include <cstdio>
#include <string_view>

#include "machine/pc/fm_chip.h"
#include "machine/pc/key_bits.h"
#include "machine/pc/key_events.h"
#include "machine/pc/pc_core.h"
#include "machine/web/web_key_table.h"
#include "machine/window/window_layout.h"

namespace {
void Number(const char* name, unsigned long long value) { std::printf("export const %s = %llu;\n", name, value); }

// A JavaScript string of ASCII text (the tables' names and words).
void Text(std::string_view text) {
    std::putchar('"');
    for (const char c : text) {
        if (c == '"' || c == '\\') std::putchar('\\');
        std::putchar(c);
    }
    std::putchar('"');
}

const char* ActionName(HostAction action) {
    switch (action) {
        case HostAction::None: return "none";
        case HostAction::Quit: return "quit";
        case HostAction::Pause: return "pause";
        case HostAction::Mute: return "mute";
        case HostAction::VolumeDown: return "volumeDown";
        case HostAction::VolumeUp: return "volumeUp";
        case HostAction::Fullscreen: return "fullscreen";
        case HostAction::Screenshot: return "screenshot";
    }
    return "none";
}
}  // namespace

int main() {
    std::printf("// Written by tools/page_constants.cpp from the machine's headers at the build: not to be edited.\n");
    Number("FmSampleRate", FmSampleRate);
    Number("TimerCyclesPerFmSample", TimerCyclesPerFmSample);
    Number("PitHz", PitHz);
    Number("LightStrip", LightStrip);
    Number("ScrollLight", ScrollLight);
    Number("NumLight", NumLight);
    Number("CapsLight", CapsLight);
    Number("KeyTaken", KeyTaken);
    Number("KeyEndsScreen", KeyEndsScreen);
    Number("HostKeyShift", HostKeyShift);
    Number("ModifierCtrl", ModifierCtrl);
    Number("ModifierAlt", ModifierAlt);
    Number("ModifierMeta", ModifierMeta);
    Number("VolumeStep", VolumeStep);
    // The browser's codes of the PC keyboard's keys: every one the machine takes.
    std::printf("export const MachineKeyCodes = Object.freeze([");
    for (const HostKeyRow<const char*>& row : PageKeys) {
        Text(row.name);
        std::printf(", ");
    }
    std::printf("]);\n");
    // The page's host keys: the code, the one modifier it needs, what it does.
    std::printf("export const HostKeys = Object.freeze([\n");
    for (const HostKey& row : HostKeys) {
        if ((row.hosts & OnThePage) == 0) continue;
        std::printf("  Object.freeze({ code: ");
        Text(KeyName(row.key));
        std::printf(", modifier: %d, action: ", row.modifier);
        Text(ActionName(row.action));
        std::printf(", number: %d }),\n", static_cast<int>(row.action));
    }
    std::printf("]);\n");
    return 0;
}
