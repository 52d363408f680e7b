// The page's keyboard into the machine: the browser's names of the keys
// (KeyboardEvent.code, the key's place whatever the layout) to the PC
// keyboard's keys, whose events the keyboard firmware takes (machine/pc/key_events.h).
#include "machine/web/web_keys.h"

#include <emscripten/emscripten.h>

#include <cstring>

#include "machine/pc/key_events.h"
#include "machine/run/host_help.h"
#include "machine/web/web_key_table.h"

namespace {
// Where the page writes a key's code before it calls web_key.
char Code[32] = {};
}  // namespace

// The buffer is static, so its address stays the same for the whole run.
extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_code() { return Code; }

namespace {

// The page's own words where the table's speak of the window.
std::string PageWords(const HostKeyLine& line) {
    for (const HostKey& row : HostKeys)
        if (row.action == HostAction::Quit && line.keys == HostKeyWords(row)) return "ends the run; a key then plays the show again";
    return line.help;
}
}  // namespace

std::string PageKeysHelp() {
    std::string help;
    for (const HostKeyLine& line : HostKeyLines(OnThePage))
        help += "  " + line.keys + std::string(line.keys.size() < 26 ? 26 - line.keys.size() : 1, ' ') + PageWords(line) + "\n";
    return help;
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_key(int down, int repeat, int modifiers) {
    Code[sizeof Code - 1] = '\0';
    // Exactly the host key's modifier, Ctrl or Alt, not both, and no Meta: Ctrl+Alt+F9 stays the show's.
    const int held = modifiers & (ModifierCtrl | ModifierAlt | ModifierMeta);
    for (const HostKey& row : HostKeys)
        if ((row.hosts & OnThePage) != 0 && held == row.modifier && std::strcmp(KeyName(row.key), Code) == 0)
            return (static_cast<int>(row.action) << HostKeyShift) | KeyTaken;
    for (const HostKeyRow<const char*>& row : PageKeys)
        if (std::strcmp(row.name, Code) == 0) return PcKeyEvent(row.key, down != 0, repeat != 0);
    return 0;
}

// A page that has lost the keyboard gets no key-up, so without this call a Shift held at that
// moment would stay down in the machine.
extern "C" EMSCRIPTEN_KEEPALIVE void web_release_keys() { ReleaseHeldKeys(); }
