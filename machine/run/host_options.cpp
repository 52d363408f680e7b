#include "machine/run/host_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "machine/outputs/captions_file.h"
#include "machine/outputs/dro_file.h"
#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/png_file.h"
#include "machine/recording/recording.h"
#include "machine/recording/recording_forms.h"
#include "machine/outputs/text_memory.h"
#include "machine/outputs/trace_file.h"
#include "machine/outputs/wav_file.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/platform/folder_entries.h"
#include "machine/run/run_outputs.h"

namespace {
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// Seconds as plain decimals: digits, at most one point, more digits; at most 10,000,000.
bool ParseSeconds(std::string_view text, int64_t& cycles) {
    uint64_t whole = 0, fraction = 0, scale = 1;
    const size_t point = text.find('.');
    const std::string_view before = text.substr(0, point);
    const std::string_view after = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (before.empty() && after.empty()) return false;
    if (!before.empty() && !ParseUnsigned(before, 10000000, whole)) return false;
    if (point != std::string_view::npos) {
        if (after.empty() || after.size() > 9 || !ParseUnsigned(after, UINT64_MAX, fraction)) return false;
        for (size_t i = 0; i < after.size(); ++i) scale *= 10;
    }
    if (whole == 10000000 && fraction != 0) return false;
    // Rounded to the nearest timer cycle.
    cycles = static_cast<int64_t>(whole * PitHz + (fraction * PitHz + scale / 2) / scale);
    return true;
}

bool ParseSnapshot(std::string_view text, SnapshotRequest& request) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq + 1 == text.size()) return false;
    const std::string_view frame = text.substr(0, eq);
    request.path = std::string(text.substr(eq + 1));
    if (frame == "last") {
        request.frame = 0;
        return true;
    }
    return ParseUnsigned(frame, UINT64_MAX, request.frame) && request.frame > 0;
}

bool ParseLocks(std::string_view text, uint16_t& bits) {
    bits = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        if (name == "scroll")
            bits |= 1u << ScrollLockBit;
        else if (name == "num")
            bits |= 1u << NumLockBit;
        else if (name == "caps")
            bits |= 1u << CapsLockBit;
        else
            return false;
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
        if (text.empty()) return false;
    }
    return bits != 0;
}

bool Number(std::string_view v, uint64_t max, uint64_t& n) { return ParseUnsigned(v, max, n); }

// A video's size: WxH in 4:3, both even (4:2:0 halves them), or a name of one.
bool ParseRecordSize(std::string_view text, uint32_t& width, uint32_t& height) {
    constexpr std::pair<std::string_view, uint32_t> Named[] = {{"480p", 480}, {"720p", 720}, {"1080p", 1080}};
    for (const auto& [name, rows] : Named)
        if (text == name) return height = rows, width = rows * 4 / 3, true;
    const size_t x = text.find('x');
    uint64_t w = 0, h = 0;
    if (x == std::string_view::npos || !ParseUnsigned(text.substr(0, x), 3840, w) || !ParseUnsigned(text.substr(x + 1), 2880, h)) return false;
    if (w * 3 != h * 4 || w % 2 != 0 || h % 2 != 0 || w < 320) return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

// WxH: the smallest a 320x240 picture with the lights' strip of 16 rows under it, the largest an 8K screen.
bool ParseWindowSize(std::string_view text, HostOptions& o) {
    const size_t x = text.find('x');
    uint64_t width = 0, height = 0;
    if (x == std::string_view::npos || !ParseUnsigned(text.substr(0, x), 7680, width) || !ParseUnsigned(text.substr(x + 1), 4320, height) ||
        width < 320 || height < 256)
        return false;
    o.windowWidth = static_cast<uint32_t>(width);
    o.windowHeight = static_cast<uint32_t>(height);
    return true;
}

using Apply = bool (*)(std::string_view value, HostOptions& o);

struct OptionRow {
    const char* name;
    const char* value;      // nullptr: a flag, which takes no value
    const char* help;
    bool repeats;
    const char* takes;      // what a bad value is told it must be
    Apply apply;
    // A file the run writes: the field its name goes to (one name, or the pictures' list).
    std::string HostOptions::* path = nullptr;
    std::vector<SnapshotRequest> HostOptions::* pictures = nullptr;
    // The endings a name of this file may have, in any case; nullptr-ended; nullptr: any.
    const char* const* endings = nullptr;
    // Refused on a page, with a hint of what the page has instead ("" for none); nullptr: a page takes it.
    const char* notOnAPage = nullptr;
    // The output that writes the file.
    const OutputVerbs* output = nullptr;
};

// A name without an ending (a device, a pipe, a plain name) is taken as it is;
// a name with one has one of the file's own, in any case.
bool EndingFits(const std::string& path, const char* const* endings) {
    const size_t slash = path.rfind('/');
    const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return true;
    for (const char* const* e = endings; *e != nullptr; ++e)
        if (EqualIgnoringCase(base.c_str() + dot, *e)) return true;
    return false;
}

std::string EndingsText(const char* const* endings) {
    std::string text;
    for (const char* const* e = endings; *e != nullptr; ++e) text += std::string(e == endings ? "" : e[1] == nullptr ? " or " : ", ") + *e;
    return text;
}

constexpr const char* PictureEndings[] = {".png", nullptr};
constexpr const char* RecordingEndings[] = {".mp4", ".mkv", ".webm", ".gif", nullptr};
constexpr const char* WavEndings[] = {".wav", nullptr};
constexpr const char* DroEndings[] = {".dro", nullptr};
constexpr const char* CaptionsEndings[] = {".vtt", ".srt", nullptr};

// "mame, ken, nuked or woody", from the FM cores' one table.
std::string CoreNames() {
    std::string names;
    for (const FmCoreRow& row : FmCores)
        names += std::string(&row == FmCores ? "" : &row == std::end(FmCores) - 1 ? " or " : ", ") + row.name;
    return names;
}
const std::string FmCoreNames = CoreNames();

const OptionRow Options[] = {
    {"--headless", nullptr, "no window and no sound: the show runs as fast as the computer can, for pictures, sound files and videos; it runs until Ctrl+C unless --frames, or a key and Shift given below, end it", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.headless = true; }, nullptr, nullptr, nullptr, ""},
    {"--fullscreen", nullptr, "start the window fullscreen (Alt+Enter switches back)", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.fullscreen = true; }, nullptr, nullptr, nullptr, "double-click the picture"},
    {"--keyboard-lights", nullptr, "your keyboard's own Num, Caps and Scroll Lock lights follow the show's lights too (X11 desktops)", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.desktopLights = true; }, nullptr, nullptr, nullptr, ""},
    {"--screensaver", nullptr, "the show as a screensaver: silent, the credit roll repeating (no key reaches it), "
     "SIGTERM ends it with code 0; in the window XSCREENSAVER_WINDOW names, else in a window of its own", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.screensaver = true; }, nullptr, nullptr, nullptr, ""},
    {"--root", nullptr, "as --screensaver, in XScreenSaver's window, else on the root window; --window-id wins (-root after --screensaver)", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.screensaver = o.saverRoot = true; }, nullptr, nullptr, nullptr, ""},
    {"--window-id", "ID", "as --screensaver, in that X window (decimal or 0x hex; -window-id after --screensaver or --root)", false, "an X window's id",
     [](std::string_view v, HostOptions& o) { return ParseWindowId(v, o.saverWindow) && (o.screensaver = true); }, nullptr, nullptr,
     nullptr, ""},
    {"--sound", nullptr, "the screensaver plays the tune too", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.saverSound = true; }, nullptr, nullptr, nullptr, ""},
    {"--fps", "N", "the show's frames a second (default 70, as on the old screen; 0: as fast as the computer can)", false, "a whole number up to 100000",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         return Number(v, 100000, n) && (o.fps = static_cast<uint32_t>(n), true);
     }},
    {"--frames", "N", "end after N frames with exit code 0 (70 frames make a second; 0: no limit, the default)", false, "a whole number up to 4294967295",
     [](std::string_view v, HostOptions& o) { return Number(v, UINT32_MAX, o.frames); }},
    {"--key-at", "FRAME", "press a key at that frame (repeatable); a key ends the credit roll", true, "a frame number up to 4294967295",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         return Number(v, UINT32_MAX, n) && (o.keyAt.push_back(n), true);
     }},
    {"--shift-at", "SECONDS", "hold Shift from that many seconds into the show on (Shift ends the closing screen)", false, "seconds up to 10000000, such as 2.5",
     [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.shiftAtCycles); }},
    {"--right-shift-at", "SECONDS", "hold the right Shift from that many seconds into the show on", false, "seconds up to 10000000, such as 2.5",
     [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.rightShiftAtCycles); }},
    {"--shift-release-at", "SECONDS", "let go of both Shift keys that many seconds into the show", false, "seconds up to 10000000, such as 2.5",
     [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.shiftReleaseAtCycles); }},
    {"--key-at-time", "SECONDS", "press a key that many seconds into the show (repeatable)", true, "seconds up to 10000000, such as 2.5",
     [](std::string_view v, HostOptions& o) {
         int64_t cycles;
         return ParseSeconds(v, cycles) && (o.keyAtCycles.push_back(cycles), true);
     }},
    {"--locks-on", "LIST", "start with these lock keys on, their lights lit: num, caps and scroll, such as caps,num", false, "a list of num, caps, scroll",
     [](std::string_view v, HostOptions& o) { return ParseLocks(v, o.locksOn); }},
    {"--timer-seed", "N", "the colours' tint, 0-65535 (the old PC's timer at the start; a window picks one at random, headless 0)", false, "a number from 0 to 65535",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         if (!Number(v, 65535, n)) return false;
         o.timerSeed = static_cast<uint16_t>(n);
         return o.timerSeedGiven = true;
     }},
    {"--snapshot", "FRAME=FILE.png", "a PNG picture of that frame, or of the last one (last=FILE.png); repeatable", true,
     "FRAME=FILE.png or last=FILE.png",
     [](std::string_view v, HostOptions& o) {
         SnapshotRequest request;
         return ParseSnapshot(v, request) && (o.snapshots.push_back(request), true);
     }, nullptr, &HostOptions::snapshots, PictureEndings, "", &PictureOutput},
    {"--snapshot-scale", "N", "the pictures' size: 1 the screen's own 320x200 dots, 2 to 8 the 4:3 shape at 320N x 240N", false, "1 to 8",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         return Number(v, 8, n) && n > 0 && (o.snapshotScale = static_cast<uint32_t>(n), true);
     }, nullptr, nullptr, nullptr, ""},
    {"--record", "FILE.mp4", "a video of the show (or .mkv, .webm, .gif), without a window; with no keys given, "
     "the whole show: the credit list once, a key, 5 s of the closing screen, then Shift", false, "a file name ending in .mp4, .mkv, .webm or .gif",
     [](std::string_view v, HostOptions& o) {
         o.recordPath = std::string(v);
         return RecordingContainer(o.recordPath) != nullptr;
     }, &HostOptions::recordPath, nullptr, RecordingEndings, "", &RecordingOutput},
    {"--record-quality", "NAME", "the recording's size against its quality: share (default), small, high or chat (any 10 s under 8 MB)",
     false, "share, small, high or chat",
     [](std::string_view v, HostOptions& o) {
         const int level = RecordingQualityLevel(v);
         return level >= 0 && (o.recordQuality = static_cast<uint8_t>(level), true);
     }, nullptr, nullptr, nullptr, ""},
    {"--record-from", "SECONDS", "the recording starts at that time of the show's clock (the show before it runs fast)", false,
     "seconds up to 10000000, such as 2.5", [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.recordFromCycles); }, nullptr, nullptr,
     nullptr, ""},
    {"--record-to", "SECONDS", "the recording ends at that time of the show's clock", false, "seconds up to 10000000, such as 12.5",
     [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.recordToCycles); }, nullptr, nullptr, nullptr, ""},
    {"--record-size", "WxH", "the video's size: WxH in 4:3 (such as 1280x960), 480p, 720p (default) or 1080p", false,
     "WxH in 4:3, both even, from 320x240 to 3840x2880, or 480p, 720p, 1080p",
     [](std::string_view v, HostOptions& o) { return ParseRecordSize(v, o.recordWidth, o.recordHeight); }, nullptr, nullptr, nullptr, ""},
    {"--record-fps", "N", "the video's frames a second, 1-70 (default 70, the machine's): each shows the frame on screen at its "
     "moment", false, "a whole number from 1 to 70",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         return Number(v, 70, n) && n > 0 && (o.recordFps = static_cast<uint32_t>(n), true);
     }, nullptr, nullptr, nullptr, ""},
    {"--captions", "FILE.vtt", "the credit lines with the times they are on screen, WebVTT (or .srt, SubRip)", false,
     "a file name ending in .vtt or .srt",
     [](std::string_view v, HostOptions& o) { return !v.empty() && (o.captionsPath = std::string(v), true); }, &HostOptions::captionsPath,
     nullptr, CaptionsEndings, "", &CaptionsOutput},
    {"--trace", "FILE", "a text log for tests: a line for each frame, random number, write to the FM chip and text written", false, "a file name",
     [](std::string_view v, HostOptions& o) { return !v.empty() && (o.tracePath = std::string(v), true); }, &HostOptions::tracePath, nullptr, nullptr, "", &TraceOutput},
    {"--text-memory", "FILE", "the closing screen's 4,000 bytes of text memory (characters and colours) at the end", false, "a file name",
     [](std::string_view v, HostOptions& o) { return !v.empty() && (o.textMemoryPath = std::string(v), true); }, &HostOptions::textMemoryPath, nullptr, nullptr, "", &TextMemoryOutput},
    {"--memory-kb", "N", "free memory the old PC gives the show, in KiB (default 512; too little ends with code 203)", false, "a number of KiB up to 4194303",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         return Number(v, 4194303, n) && (o.memoryKb = static_cast<uint32_t>(n), true);
     }},
    {"--wav", "FILE", "the show's sound as a WAV file (16-bit mono at 49716 Hz)", false, "a file name",
     [](std::string_view v, HostOptions& o) { return !v.empty() && (o.wavPath = std::string(v), true); }, &HostOptions::wavPath, nullptr, WavEndings, "", &WavOutput},
    {"--dro", "FILE", "the tune as the FM chip was told it, a .dro file that FM music players such as adplay play", false, "a file name",
     [](std::string_view v, HostOptions& o) { return !v.empty() && (o.droPath = std::string(v), true); }, &HostOptions::droPath, nullptr, DroEndings, "", &DroOutput},
    {"--installed-song", nullptr, "play the installed song only, never a TARVOLE.MIV of the current folder (the menu entry starts the show so)", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.installedSongOnly = true; }, nullptr, nullptr, nullptr, ""},
    {"--fm-core", "NAME", "which emulation of the FM sound chip plays the tune: mame (the default), ken, nuked or woody; see FM cores below", false, FmCoreNames.c_str(),
     [](std::string_view v, HostOptions& o) {
         const auto* found = std::find_if(std::begin(FmCores), std::end(FmCores), [&](const FmCoreRow& r) { return v == r.name; });
         return found != std::end(FmCores) && (o.fmCore = static_cast<uint8_t>(found->core), true);
     }},
    {"--fm-waveforms", nullptr, "the FM chip starts with the extra wave shapes of later sound cards allowed; the tune never asks for them, so it sounds the same", false, nullptr,
     [](std::string_view, HostOptions& o) { return o.fmWaveforms = true; }},
    {"--volume", "N", "the window's sound volume at start, 0-100 (default 100); never the WAV's", false, "a number from 0 to 100",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         return Number(v, 100, n) && (o.volume = static_cast<uint8_t>(n), true);
     }},
    {"--window-size", "WxH", "the window's first size, from 320x256 to 7680x4320 (default 960x736)", false,
     "a size WxH from 320x256 to 7680x4320",
     [](std::string_view v, HostOptions& o) { return ParseWindowSize(v, o); }, nullptr, nullptr, nullptr, ""},
    {"--scale", "N", "the window's first size at N times 320x240 and the lights' strip, 1-8 (default 3)", false, "1 to 8",
     [](std::string_view v, HostOptions& o) {
         uint64_t n;
         return Number(v, 8, n) && n > 0 && (o.windowScale = static_cast<uint32_t>(n), true);
     }, nullptr, nullptr, nullptr, ""},
};

// A screensaver draws where XScreenSaver says, on real time, and leaves the keyboard alone.
constexpr std::string_view SaverOptions[] = {"--screensaver", "--root", "--window-id"};
constexpr std::string_view NotForASaver[] = {"--headless", "--fullscreen", "--record", "--keyboard-lights"};
// XScreenSaver's own spellings, with one dash, taken after --screensaver or --root
// (its settings' preview adds -window-id to a hack's `--root`).
std::string_view SaverSpelling(std::string_view arg, bool saver) {
    if (saver && arg == "-root") return "--root";
    if (saver && arg == "-window-id") return "--window-id";
    return arg;
}

// Options that cannot go together: the first of each pair with the second.
constexpr std::pair<std::string_view, std::string_view> Contradictions[] = {
    {"--headless", "--fullscreen"},     {"--headless", "--keyboard-lights"},
    {"--record", "--fullscreen"},       {"--record", "--keyboard-lights"},
    {"--headless", "--volume"},         {"--headless", "--window-size"},   {"--headless", "--scale"},
    {"--record", "--volume"},           {"--record", "--window-size"},     {"--record", "--scale"},
    {"--window-size", "--scale"},
};
}  // namespace

namespace {
// The rows' help starts in one column and is wrapped before the 80th; a head
// too wide for that column stands on a line of its own.
constexpr size_t HelpColumn = 24;
constexpr size_t HelpWidth = 79;

// Text from column `at` on; its further lines start at column `indent`.
void AppendWrapped(std::string& out, std::string_view text, size_t at, size_t indent) {
    bool first = true;
    while (!text.empty()) {
        const size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        if (!first && at + 1 + word.size() > HelpWidth) {
            out += "\n" + std::string(indent, ' ');
            at = indent;
        } else if (!first) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
        first = false;
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    out += '\n';
}

void AppendRow(std::string& out, const std::string& head, std::string_view help) {
    out += head;
    if (head.size() + 2 > HelpColumn) out += "\n" + std::string(HelpColumn, ' ');
    else out += std::string(HelpColumn - head.size(), ' ');
    AppendWrapped(out, help, HelpColumn, HelpColumn);
}

// The name the program was started under, as its usage and version say it.
std::string ProgramName(int argc, const char* const* argv) { return Shown(ProgramNameOf(argc < 1 ? nullptr : argv[0])); }

#ifndef INTRO_VERSION
#define INTRO_VERSION "(unversioned)"  // a build that does not say
#endif
#ifndef INTRO_SUMMARY
#error "INTRO_SUMMARY, the program's one-line summary, comes from the project() line of CMakeLists.txt"
#endif
}  // namespace

std::string HostOptionsHelp(std::string_view program) {
    std::string help = "Usage: " + std::string(program) + " [OPTION]... [-- WORD]\n\n";
    AppendWrapped(help, std::string(INTRO_SUMMARY) + ".", 0, 0);
    help += '\n';
    AppendWrapped(help,
                  "The show plays in a window on an emulated PC of the early nineties: a star field with credit lines "
                  "zooming in and an FM tune, until you press a key; then a closing screen whose keyboard lights "
                  "blink until you hold Shift.",
                  0, 0);
    help += '\n';
    AppendWrapped(help,
                  "Options come first; the first word that is not one, or --, ends them, and the words after it go to "
                  "the show itself (korvel-gated plays only when it gets exactly one).",
                  0, 0);
    help += "\nOptions:\n";
    for (const OptionRow& row : Options)
        AppendRow(help, std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : ""), row.help);
    AppendRow(help, "  -h, --help", "this text, then the program ends");
    AppendRow(help, "  --version", "the program's name and version, then the program ends");
    help += "\nKeys in the window:\n";
    AppendRow(help, "  any key", "ends the credit roll (the rest of the list then runs past, a line a frame)");
    AppendRow(help, "  Shift", "held on the closing screen, ends its blinking lights and the show; the window then keeps "
                               "the final screen until you press a key or close it (headless, the program ends)");
    AppendRow(help, "  Alt+Enter", "fullscreen on and off");
    AppendRow(help, "  Ctrl+F5", "a screenshot, " + FileNameStem(program) + "-screenshot-N.png, in the current folder (your home folder when "
                                 "the show was started from the desktop's menu)");
    AppendRow(help, "  Ctrl+F9", "quits, finishing the files as when the window is closed");
    AppendRow(help, "  Alt+Pause, Ctrl+F8", "pauses or resumes: the show and its sound stop");
    AppendRow(help, "  Ctrl+F10", "mutes or unmutes the sound");
    AppendRow(help, "  Ctrl+F11, Ctrl+F12", "the sound's volume down or up by 10 (of 100)");
    help += "  ";
    AppendWrapped(help, "The window's own keys, Alt+Enter to Ctrl+F12 above, never reach the show, nor does the Ctrl or Alt pressed for them; "
                        "every other key, plain or with Shift, Ctrl or Alt, is the show's.", 2, 2);
    help += "\nFM cores (--fm-core):\n";
    for (const FmCoreRow& row : FmCores) AppendRow(help, std::string("  ") + row.name, row.words);
    help += "\nExit codes:\n";
    AppendRow(help, "  0", "the show ended itself (Shift, or no song file), --frames was reached, or the window was closed (or Ctrl+F9)");
    AppendRow(help, "  1", "the run failed: no display, a file it writes, the recording; one line on stderr says why");
    AppendRow(help, "  2", "options that cannot be used");
    AppendRow(help, "  129, 130, 143", "SIGHUP, Ctrl+C (SIGINT) or SIGTERM, after every file was finished");
    AppendRow(help, "  203", "too little free memory for the show (--memory-kb)");
    help += "\nFiles:\n";
    AppendRow(help, "  TARVOLE.MIV", "the song file, its name's case ignored: the current folder's when it is a file "
                                     "that can be read, otherwise the installed one (unless --installed-song)");
    AppendRow(help, "  ../share/games/korvel/", "the installed data folder, from the program's own folder (the "
                                                "package's /usr/share/games/korvel)");
    help += "  ";
    AppendWrapped(help, "Files the options name are written relative to the current folder.", 2, 2);
    return help;
}

std::vector<HostOptionWords> HostOptionRows() {
    std::vector<HostOptionWords> rows;
    for (const OptionRow& row : Options) rows.push_back({row.name, row.value ? row.value : "", row.help, row.notOnAPage == nullptr});
    return rows;
}

HostOptionsResult ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& message) {
    std::vector<std::string_view> seen;
    int i = 1;
    for (; i < argc; ++i) {
        const bool saver = std::find(seen.begin(), seen.end(), "--screensaver") != seen.end() ||
                           std::find(seen.begin(), seen.end(), "--root") != seen.end();
        std::string_view arg = SaverSpelling(argv[i], saver);
        if (arg == "--") {
            ++i;
            break;
        }
        // -h is the one short option, as a newcomer tries it first.
        if (arg == "-h") arg = "--help";
        if (arg.substr(0, 2) != "--") break;
        std::string_view name = arg;
        std::string_view value;
        bool hasValue = false;
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        auto bad = [&](const std::string& what) {
            message = MessageStart() + Shown(name) + " " + what + " (see --help)";
            return HostOptionsResult::Error;
        };
        if (name == "--help" || name == "--version") {
            if (hasValue) return bad("takes no value");
            const std::string program(ProgramName(argc, argv));
            message = name == "--help" ? HostOptionsHelp(program) : program + " (korvel) " + INTRO_VERSION;
            return HostOptionsResult::Done;
        }
        const OptionRow* row = std::find_if(std::begin(Options), std::end(Options), [&](const OptionRow& r) { return name == r.name; });
        if (row == std::end(Options)) {
            message = MessageStart() + "unknown option " + Shown(name) + " (see --help)";
            return HostOptionsResult::Error;
        }
        if (!row->repeats && std::find(seen.begin(), seen.end(), name) != seen.end()) return bad("is given twice");
        seen.push_back(row->name);
        if (row->value == nullptr) {
            if (hasValue) return bad("takes no value");
        } else if (!hasValue) {
            if (i + 1 >= argc) return bad(std::string("takes ") + row->takes);
            value = argv[++i];
            // A forgotten value would otherwise swallow the next option as a file name.
            if (value.substr(0, 2) == "--") return bad(std::string("takes ") + row->takes + ", not the option " + Shown(value));
        }
        if (!row->apply(value, options)) return bad(std::string("takes ") + row->takes);
    }
    options.given.assign(seen.begin(), seen.end());
    for (const auto& [a, b] : Contradictions)
        if (std::find(seen.begin(), seen.end(), a) != seen.end() && std::find(seen.begin(), seen.end(), b) != seen.end()) {
            message = MessageStart() + std::string(a) + " and " + std::string(b) + " cannot go together (see --help)";
            return HostOptionsResult::Error;
        }
    for (const std::string_view saver : SaverOptions)
        for (const std::string_view other : NotForASaver)
            if (std::find(seen.begin(), seen.end(), saver) != seen.end() && std::find(seen.begin(), seen.end(), other) != seen.end()) {
                message = MessageStart() + std::string(saver) + " and " + std::string(other) + " cannot go together (see --help)";
                return HostOptionsResult::Error;
            }
    if (options.saverSound && !options.screensaver) {
        message = MessageStart() + "--sound is the screensaver's (--screensaver, --root, --window-id): the window always plays the tune";
        return HostOptionsResult::Error;
    }
    // The recording's span, size and rate say nothing without one.
    for (const char* option : {"--record-from", "--record-to", "--record-size", "--record-fps"})
        if (options.recordPath.empty() && std::find(seen.begin(), seen.end(), option) != seen.end()) {
            message = MessageStart() + option + " needs --record (see --help)";
            return HostOptionsResult::Error;
        }
    if (options.recordToCycles >= 0 && options.recordToCycles <= std::max<int64_t>(options.recordFromCycles, 0)) {
        message = MessageStart() + "--record-to must come after --record-from (or 0): the span " +
                  (options.recordToCycles == std::max<int64_t>(options.recordFromCycles, 0) ? "is empty" : "runs backwards") + " (see --help)";
        return HostOptionsResult::Error;
    }
    if (!options.recordPath.empty()) options.headless = true;
    options.commandTail.clear();
    for (const int first = i; i < argc; ++i) {
        if (i > first) options.commandTail += ' ';
        options.commandTail += argv[i];
    }
    return HostOptionsResult::Run;
}

bool ParseWindowId(std::string_view text, uint64_t& id) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text = text.substr(2);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, hex ? 16 : 10);
    // X names its resources in 29 bits.
    return error == std::errc() && end == text.data() + text.size() && id != 0 && id < (1u << 29);
}

std::vector<NamedOutput> OutputPaths(const HostOptions& options) {
    std::vector<NamedOutput> outputs;
    for (const OptionRow& row : Options) {
        if (row.path != nullptr && !(options.*row.path).empty()) outputs.push_back({row.name, options.*row.path, row.endings, row.output, 0});
        if (row.pictures != nullptr)
            for (const SnapshotRequest& s : options.*row.pictures) outputs.push_back({row.name, s.path, row.endings, row.output, s.frame});
    }
    return outputs;
}

std::string OptionRefusedOnAPage(const HostOptions& options) {
    for (const std::string& name : options.given) {
        const OptionRow* row = std::find_if(std::begin(Options), std::end(Options), [&](const OptionRow& r) { return name == r.name; });
        if (row != std::end(Options) && row->notOnAPage != nullptr)
            return *row->notOnAPage != '\0' ? name + " (" + row->notOnAPage + ")" : name;
    }
    return {};
}

bool CheckOutputPaths(const HostOptions& options, const std::vector<std::string>& songs, std::string& message) {
    const std::vector<NamedOutput> outputs = OutputPaths(options);
    for (size_t a = 0; a < outputs.size(); ++a) {
        // The machine finds its song whatever the case of the name, in either
        // folder: an output through any link to it, or of its name, would become the song.
        for (const std::string& song : songs)
            if (SameNameIgnoringCase(outputs[a].path, song)) {
                message = MessageStart() + std::string(outputs[a].option) + " " + Shown(outputs[a].path) + " is the song file; it is not overwritten";
                return false;
            }
        for (size_t b = a + 1; b < outputs.size(); ++b)
            if (SameFile(outputs[a].path, outputs[b].path)) {
                message = MessageStart() + std::string(outputs[a].option) + " and " + outputs[b].option + " name the same file " +
                          Shown(outputs[b].path);
                return false;
            }
    }
    // A PNG named x.jpg or a WAV named out.mp3 would mislead whoever opens it.
    for (const NamedOutput& output : outputs)
        if (output.endings != nullptr && !EndingFits(output.path, output.endings)) {
            message = MessageStart() + std::string(output.option) + " takes a file name ending in " + EndingsText(output.endings) + ", not " +
                      Shown(output.path) + " (see --help)";
            return false;
        }
    // The video's rate: --record-fps's, or the machine's.
    return options.recordPath.empty() || RecordingPossible(options.recordPath, options.recordFps != 0 ? options.recordFps : options.fps, message);
}
