/*
 * Turns an option's text into fields of HostOptions through a table of rows. FindOption gives the
 * row for a name, and the row's apply gets the value's text and the HostOptions to fill; false
 * means the value is refused, and takes has the words for what it must be. The strict parsers at
 * the top read numbers, times, sizes and lists for the rows. The table is built once, on the first
 * call of OptionTable, and is read-only from then on.
 */
#include "machine/run/option_table.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "machine/outputs/captions_file.h"
#include "machine/outputs/dro_file.h"
#include "machine/outputs/png_file.h"
#include "machine/recording/recording.h"
#include "machine/recording/recording_forms.h"
#include "machine/outputs/text_memory.h"
#include "machine/outputs/trace_file.h"
#include "machine/outputs/wav_file.h"
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"
#include "machine/run/exit_code.h"
#include "machine/run/host_keys.h"
#include "machine/run/run_outputs.h"
#include "machine/run/window_limits.h"
#include "project_facts.h"

namespace {
// Reads a decimal number that must fill the whole text: from_chars skips no spaces and takes no
// sign for an unsigned type, so " 5", "-5" and "5x" are refused. A number merely over max has
// already been written when false comes back: "70000" with max 65535 leaves 70000 in value. Use
// value after true alone.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= max;
}

bool Number(std::string_view v, uint64_t max, uint64_t& n) { return ParseUnsigned(v, max, n); }

// Seconds as plain decimals: digits, at most one point, more digits; at most 10,000,000.
bool ParseSeconds(std::string_view text, int64_t& cycles) {
    // Worked in whole numbers: "2.5" becomes whole 2, fraction 5 and scale 10, so the result is 2
    // * PitHz plus 5 * PitHz / 10, rounded. cycles is written in the last step, so a refused text
    // leaves it alone.
    uint64_t whole = 0, fraction = 0, scale = 1;
    const size_t point = text.find('.');
    const std::string_view before = text.substr(0, point);
    const std::string_view after = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // An empty text and a lone "." stop here. ".5" goes on with whole at 0, while "5." fails below
    // because a point needs a digit after it.
    if (before.empty() && after.empty()) return false;
    if (!before.empty() && !ParseUnsigned(before, 10000000, whole)) return false;
    if (point != std::string_view::npos) {
        // Nine digits keep fraction below 1,000,000,000, which bounds its product with PitHz;
        // UINT64_MAX adds no limit of its own. A second point, as in "1.2.3", lands in after and
        // fails as a non-digit.
        if (after.empty() || after.size() > 9 || !ParseUnsigned(after, UINT64_MAX, fraction)) return false;
        // Counting the digits keeps leading zeros: "2.05" has fraction 5 and scale 100, where
        // "2.5" has 5 and 10.
        for (size_t i = 0; i < after.size(); ++i) scale *= 10;
    }
    // ParseUnsigned let 10000000 itself through, so the part after the point needs this check:
    // "10000000.0" passes, "10000000.5" does not.
    if (whole == 10000000 && fraction != 0) return false;
    // Rounded to the nearest timer cycle.
    cycles = static_cast<int64_t>(whole * PitHz + (fraction * PitHz + scale / 2) / scale);
    return true;
}

// Splits at the first "=", so the file's name may hold more of them: "120=a=b.png" asks for frame
// 120 in "a=b.png". request may be half filled when the result is false, as path is set before the
// frame is read.
bool ParseSnapshot(std::string_view text, SnapshotRequest& request) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq + 1 == text.size()) return false;
    const std::string_view frame = text.substr(0, eq);
    request.path = std::string(text.substr(eq + 1));
    if (frame == "last") {
        // 0 marks the last frame, which is why a typed 0 is refused below.
        request.frame = 0;
        return true;
    }
    return ParseUnsigned(frame, UINT64_MAX, request.frame) && request.frame > 0;
}

// Takes exact lower-case names with commas between them. "caps,num" sets the caps bit, cuts the
// text to "num", sets that bit and leaves the loop at the missing comma. A name given twice sets
// the same bit again; an empty name, as in ",num", matches nothing and fails.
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
        // Without this break, npos + 1 would wrap to 0 and the same text would be read for ever.
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
        // The comma was the last character. The loop would end as if the list were complete, so
        // "num," is refused here.
        if (text.empty()) return false;
    }
    // An empty text skips the loop and is refused here, since a list must name a lock.
    return bits != 0;
}

// A video's size: WxH in 4:3, both even (4:2:0 halves them), or a name of one.
bool ParseRecordSize(std::string_view text, uint32_t& width, uint32_t& height) {
    // Heights alone, as the width follows: 480 * 4 / 3 = 640, 720 gives 960 and 1080 gives 1440.
    // Named sizes skip the checks below, so a new height must be a multiple of 6 for the shape to
    // be exact and both sides even.
    constexpr std::pair<std::string_view, uint32_t> Named[] = {{"480p", 480}, {"720p", 720}, {"1080p", 1080}};
    for (const auto& [name, rows] : Named)
        if (text == name) return height = rows, width = rows * 4 / 3, true;
    const size_t x = text.find('x');
    uint64_t w = 0, h = 0;
    if (x == std::string_view::npos || !ParseUnsigned(text.substr(0, x), 3840, w) || !ParseUnsigned(text.substr(x + 1), 2880, h)) return false;
    // The shape is compared by cross products, without division: 1280x960 gives 3840 on both
    // sides, 1280x720 gives 3840 against 2880. 324x243 has the shape but an odd height. The floor
    // on w covers h too, since 4:3 makes 320 wide 240 high.
    if (w * 3 != h * 4 || w % 2 != 0 || h % 2 != 0 || w < 320) return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

// Any shape within the limits will do here, unlike a recording's 4:3. Both numbers are read into
// locals and stored together at the end, so a bad height does not leave a new width behind.
bool ParseWindowSize(std::string_view text, HostOptions& o) {
    const size_t x = text.find('x');
    uint64_t width = 0, height = 0;
    if (x == std::string_view::npos || !ParseUnsigned(text.substr(0, x), MaxWindowWidth, width) ||
        !ParseUnsigned(text.substr(x + 1), MaxWindowHeight, height) || width < MinWindowWidth || height < MinWindowHeight)
        return false;
    o.windowWidth = static_cast<uint32_t>(width);
    o.windowHeight = static_cast<uint32_t>(height);
    return true;
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }
// These strings are made at start-up, and Rows() reads them. Another file's static initialiser
// must not call OptionTable, as the order of such initialisers between files is not fixed.
const std::string SmallestWindow = Size(MinWindowWidth, MinWindowHeight), LargestWindow = Size(MaxWindowWidth, MaxWindowHeight);
const std::string FirstWindow = Size(PictureWidth * FirstScale, PictureHeight * FirstScale + LightStrip);
const std::string ModeRate = std::to_string(ModeRefreshHz);

// "mame, ken, nuked or woody", from the FM cores' one table; the first one is the default.
std::string CoreNames(const char* afterTheFirst = "") {
    // The separator depends on the row's place, found by comparing addresses, so row must stay a
    // reference: a copy's address would match no entry. The first is tested before the last, so a
    // table of one gives the bare name. afterTheFirst follows the first name alone.
    std::string names;
    for (const FmCoreRow& row : FmCores)
        names += std::string(&row == FmCores ? "" : &row == std::end(FmCores) - 1 ? " or " : ", ") + row.name +
                 (&row == FmCores ? afterTheFirst : "");
    return names;
}

// A row keeps a bare pointer to its list, without a length, so each list needs the closing
// nullptr.
constexpr const char* PictureEndings[] = {".png", nullptr};
constexpr const char* RecordingEndings[] = {".mp4", ".mkv", ".webm", ".gif", nullptr};
constexpr const char* WavEndings[] = {".wav", nullptr};
constexpr const char* DroEndings[] = {".dro", nullptr};
constexpr const char* CaptionsEndings[] = {".vtt", ".srt", nullptr};

// XScreenSaver's, which the page refuses in its own words.
constexpr uint8_t OnX11 = OnPosix | OnTheWeb;

// Each apply is a lambda without captures, as the field is a plain function pointer, so what it
// needs comes in through its two arguments. A flag's apply returns the value of its own
// assignment, which is true. Many of those with a value chain a test, the store and a closing `,
// true`, so the field is written once the test has passed. The named fields must keep the order in
// which OptionRow declares them.
std::vector<OptionRow> Rows() {
    return {
        {.name = "--headless",
         .help = "no window and no sound: the show runs as fast as the computer can, for pictures, sound files and videos; it "
                 "runs until Ctrl+C unless --frames, or a key and Shift given below, end it",
         .apply = [](std::string_view, HostOptions& o) { return o.headless = true; },
         .notOnAPage = ""},
        {.name = "--fullscreen",
         .help = "start the window fullscreen (" + HostKeysWords(HostAction::Fullscreen, InTheWindow) + " switches back)",
         .apply = [](std::string_view, HostOptions& o) { return o.fullscreen = true; },
         .notOnAPage = "double-click the picture"},
        {.name = "--keyboard-lights",
         .help = "your keyboard's own Num, Caps and Scroll Lock lights follow the show's lights too",
         .apply = [](std::string_view, HostOptions& o) { return o.desktopLights = true; },
         .notOnAPage = ""},
        {.name = "--screensaver",
         .help = "the show as a screensaver: silent, the credit roll repeating (no key reaches it), SIGTERM ends it with code 0; "
                 "in the window XSCREENSAVER_WINDOW names, else in a window of its own",
         .apply = [](std::string_view, HostOptions& o) { return o.screensaver = true; },
         .systems = OnX11,
         .notOnAPage = ""},
        {.name = "--root",
         .help = "as --screensaver, in XScreenSaver's window, else on the root window; --window-id wins (-root after --screensaver)",
         .apply = [](std::string_view, HostOptions& o) { return o.screensaver = o.saverRoot = true; },
         .systems = OnX11,
         .notOnAPage = ""},
        {.name = "--window-id",
         .value = "ID",
         .help = "as --screensaver, in that X window (decimal or 0x hex; -window-id after --screensaver or --root)",
         .takes = "an X window's id",
         .apply = [](std::string_view v, HostOptions& o) { return ParseWindowId(v, o.saverWindow) && (o.screensaver = true); },
         .systems = OnX11,
         .notOnAPage = ""},
        {.name = "--sound",
         .help = "the screensaver plays the tune too",
         .apply = [](std::string_view, HostOptions& o) { return o.saverSound = true; },
         .systems = OnX11,
         .notOnAPage = ""},
        {.name = "--fps",
         .value = "N",
         .help = "the show's frames a second (default " + ModeRate + ", as on the old screen; 0: as fast as the computer can)",
         .takes = "a whole number up to 100000",
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             // The comma's true is the result, not the number stored: "0" is a valid rate, and the
             // assignment by itself would count as false and refuse it.
             return Number(v, 100000, n) && (o.fps = static_cast<uint32_t>(n), true);
         }},
        {.name = "--frames",
         .value = "N",
         .help = "end after N frames with exit code " + std::to_string(ExitDone.value) + " (" + ModeRate + " frames make a second; 0: no limit, the default)",
         .takes = "a whole number up to 4294967295",
         .apply = [](std::string_view v, HostOptions& o) { return Number(v, UINT32_MAX, o.frames); }},
        {.name = "--key-at",
         .value = "FRAME",
         .help = "press a key at that frame (repeatable); a key ends the credit roll",
         .takes = "a frame number up to 4294967295",
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             return Number(v, UINT32_MAX, n) && (o.keyAt.push_back(n), true);
         },
         .repeats = true},
        {.name = "--shift-at",
         .value = "SECONDS",
         .help = "hold Shift from that many seconds into the show on (Shift ends the closing screen)",
         .takes = "seconds up to 10000000, such as 2.5",
         .apply = [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.shiftAtCycles); }},
        {.name = "--right-shift-at",
         .value = "SECONDS",
         .help = "hold the right Shift from that many seconds into the show on",
         .takes = "seconds up to 10000000, such as 2.5",
         .apply = [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.rightShiftAtCycles); }},
        {.name = "--shift-release-at",
         .value = "SECONDS",
         .help = "let go of both Shift keys that many seconds into the show",
         .takes = "seconds up to 10000000, such as 2.5",
         .apply = [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.shiftReleaseAtCycles); }},
        {.name = "--key-at-time",
         .value = "SECONDS",
         .help = "press a key that many seconds into the show (repeatable)",
         .takes = "seconds up to 10000000, such as 2.5",
         .apply = [](std::string_view v, HostOptions& o) {
             int64_t cycles;
             return ParseSeconds(v, cycles) && (o.keyAtCycles.push_back(cycles), true);
         },
         .repeats = true},
        {.name = "--locks-on",
         .value = "LIST",
         .help = "start with these lock keys on, their lights lit: num, caps and scroll, such as caps,num",
         .takes = "a list of num, caps, scroll",
         .apply = [](std::string_view v, HostOptions& o) { return ParseLocks(v, o.locksOn); }},
        {.name = "--timer-seed",
         .value = "N",
         .help = "the colours' tint, 0-65535 (the old PC's timer at the start; a window picks one at random, headless 0)",
         .takes = "a number from 0 to 65535",
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             if (!Number(v, 65535, n)) return false;
             o.timerSeed = static_cast<uint16_t>(n);
             // 0 is a seed one may ask for, so a separate field tells a typed 0 from no option at
             // all. The assignment's true is also the result.
             return o.timerSeedGiven = true;
         }},
        {.name = "--snapshot",
         .value = "FRAME=FILE.png",
         .help = "a PNG picture of that frame, or of the last one (last=FILE.png); repeatable",
         .takes = "FRAME=FILE.png or last=FILE.png",
         .apply = [](std::string_view v, HostOptions& o) {
             // A fresh request for each value: ParseSnapshot may fill the path and then refuse the
             // frame, and such a half-made one is dropped, not pushed.
             SnapshotRequest request;
             return ParseSnapshot(v, request) && (o.snapshots.push_back(request), true);
         },
         .repeats = true,
         .pictures = &HostOptions::snapshots,
         .endings = PictureEndings,
         .notOnAPage = "",
         .output = &PictureOutput},
        {.name = "--snapshot-scale",
         .value = "N",
         .help = "the pictures' size: 1 the screen's own 320x200 dots, 2 to 8 the 4:3 shape at 320N x 240N",
         .takes = "1 to 8",
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             // Number bounds the top alone, so 0 needs its own test, which comes second because n
             // is unset until Number has read it.
             return Number(v, 8, n) && n > 0 && (o.snapshotScale = static_cast<uint32_t>(n), true);
         },
         .notOnAPage = ""},
        {.name = "--record",
         .value = "FILE.mp4",
         .help = "a video of the show (or .mkv, .webm, .gif), without a window; with no keys given, the whole "
                 "show: the credit list once, a key, 5 s of the closing screen, then Shift",
         .takes = "a file name ending in .mp4, .mkv, .webm or .gif",
         .apply = [](std::string_view v, HostOptions& o) {
             // Stored before it is checked, as the check reads the field. A null container refuses
             // the name, so recordPath counts once apply has returned true.
             o.recordPath = std::string(v);
             return RecordingContainer(o.recordPath) != nullptr;
         },
         .path = &HostOptions::recordPath,
         .endings = RecordingEndings,
         .notOnAPage = "",
         .output = &RecordingOutput},
        {.name = "--record-quality",
         .value = "NAME",
         .help = "the recording's size against its quality: share (default), small, high or chat (any 10 s under 8 MB)",
         .takes = "share, small, high or chat",
         .apply = [](std::string_view v, HostOptions& o) {
             // Kept as a signed int until tested, because a negative level marks an unknown name;
             // cast first, -1 would turn into 255 and pass.
             const int level = RecordingQualityLevel(v);
             return level >= 0 && (o.recordQuality = static_cast<uint8_t>(level), true);
         },
         .notOnAPage = ""},
        {.name = "--record-from",
         .value = "SECONDS",
         .help = "the recording starts at that time of the show's clock (the show before it runs fast)",
         .takes = "seconds up to 10000000, such as 2.5",
         .apply = [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.recordFromCycles); },
         .notOnAPage = ""},
        {.name = "--record-to",
         .value = "SECONDS",
         .help = "the recording ends at that time of the show's clock",
         .takes = "seconds up to 10000000, such as 12.5",
         .apply = [](std::string_view v, HostOptions& o) { return ParseSeconds(v, o.recordToCycles); },
         .notOnAPage = ""},
        {.name = "--record-size",
         .value = "WxH",
         .help = "the video's size: WxH in 4:3 (such as 1280x960), 480p, 720p (default) or 1080p",
         .takes = "WxH in 4:3, both even, from 320x240 to 3840x2880, or 480p, 720p, 1080p",
         .apply = [](std::string_view v, HostOptions& o) { return ParseRecordSize(v, o.recordWidth, o.recordHeight); },
         .notOnAPage = ""},
        {.name = "--record-fps",
         .value = "N",
         .help = "the video's frames a second, 1-" + ModeRate + " (default " + ModeRate +
                 ", the machine's): each shows the frame on screen at its moment",
         .takes = "a whole number from 1 to " + ModeRate,
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             // The ceiling is the same ModeRefreshHz that ModeRate puts into help and takes, so
             // the limit and the words for it change together.
             return Number(v, ModeRefreshHz, n) && n > 0 && (o.recordFps = static_cast<uint32_t>(n), true);
         },
         .notOnAPage = ""},
        {.name = "--captions",
         .value = "FILE.vtt",
         .help = "the credit lines with the times they are on screen, WebVTT (or .srt, SubRip)",
         .takes = "a file name ending in .vtt or .srt",
         .apply = [](std::string_view v, HostOptions& o) { return !v.empty() && (o.captionsPath = std::string(v), true); },
         .path = &HostOptions::captionsPath,
         .endings = CaptionsEndings,
         .notOnAPage = "",
         .output = &CaptionsOutput},
        {.name = "--trace",
         .value = "FILE",
         .help = "a text log for tests: a line for each frame, random number, write to the FM chip and text written",
         .takes = "a file name",
         .apply = [](std::string_view v, HostOptions& o) { return !v.empty() && (o.tracePath = std::string(v), true); },
         .path = &HostOptions::tracePath,
         .notOnAPage = "",
         .output = &TraceOutput},
        {.name = "--text-memory",
         .value = "FILE",
         .help = "the closing screen's 4,000 bytes of text memory (characters and colours) at the end",
         .takes = "a file name",
         .apply = [](std::string_view v, HostOptions& o) { return !v.empty() && (o.textMemoryPath = std::string(v), true); },
         .path = &HostOptions::textMemoryPath,
         .notOnAPage = "",
         .output = &TextMemoryOutput},
        {.name = "--memory-kb",
         .value = "N",
         .help = "free memory the old PC gives the show, in KiB (default 512; too little ends with code " +
                 std::to_string(ExitNoMemory.value) + ")",
         .takes = "a number of KiB up to 4194303",
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             // StartRun multiplies this by 1024. 4194303 KiB is 4294966272 bytes and still fits 32
             // bits; one KiB more is exactly 2^32 and would wrap to 0.
             return Number(v, 4194303, n) && (o.memoryKb = static_cast<uint32_t>(n), true);
         }},
        {.name = "--wav",
         .value = "FILE",
         .help = "the show's sound as a WAV file (16-bit mono at " + std::to_string(FmSampleRate) + " Hz)",
         .takes = "a file name",
         .apply = [](std::string_view v, HostOptions& o) { return !v.empty() && (o.wavPath = std::string(v), true); },
         .path = &HostOptions::wavPath,
         .endings = WavEndings,
         .notOnAPage = "",
         .output = &WavOutput},
        {.name = "--dro",
         .value = "FILE",
         .help = "the tune as the FM chip was told it, a .dro file that FM music players such as adplay play",
         .takes = "a file name",
         .apply = [](std::string_view v, HostOptions& o) { return !v.empty() && (o.droPath = std::string(v), true); },
         .path = &HostOptions::droPath,
         .endings = DroEndings,
         .notOnAPage = "",
         .output = &DroOutput},
        {.name = "--installed-song",
         .help = std::string("play the installed song only, never a ") + SongFileName +
                 " of the current folder (the menu entry starts the show so)",
         .apply = [](std::string_view, HostOptions& o) { return o.installedSongOnly = true; },
         .systems = OnPosix | OnTheWeb,
         .notOnAPage = ""},
        {.name = "--installed-song",
         .help = std::string("play the song beside the program only, never a ") + SongFileName + " of the current folder",
         .apply = [](std::string_view, HostOptions& o) { return o.installedSongOnly = true; },
         .systems = OnWindows},
        {.name = "--fm-core",
         .value = "NAME",
         .help = "which emulation of the FM sound chip plays the tune: " + CoreNames(" (the default)") + "; see FM cores below",
         .takes = CoreNames(),
         .apply = [](std::string_view v, HostOptions& o) {
             // The name must match a row of FmCores in full and in the same case. CoreNames reads
             // the same table, so a core added there is accepted and listed in the help together.
             const auto* found = std::find_if(std::begin(FmCores), std::end(FmCores), [&](const FmCoreRow& r) { return v == r.name; });
             // What is stored is the row's core value, not its place in the table; StartRun casts
             // it back to FmCore.
             return found != std::end(FmCores) && (o.fmCore = static_cast<uint8_t>(found->core), true);
         }},
        {.name = "--fm-waveforms",
         .help = "the FM chip starts with the extra wave shapes of later sound cards allowed; the tune never asks for them, so it "
                 "sounds the same",
         .apply = [](std::string_view, HostOptions& o) { return o.fmWaveforms = true; }},
        {.name = "--volume",
         .value = "N",
         .help = "the window's sound volume at start, 0-100 (default 100); never the WAV's",
         .takes = "a number from 0 to 100",
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             // Checked against 100 before the cast to 8 bits: 300 cast first would be 44 and pass.
             return Number(v, 100, n) && (o.volume = static_cast<uint8_t>(n), true);
         }},
        {.name = "--window-size",
         .value = "WxH",
         .help = "the window's first size, from " + SmallestWindow + " to " + LargestWindow + " (default " + FirstWindow + ")",
         .takes = "a size WxH from " + SmallestWindow + " to " + LargestWindow,
         .apply = [](std::string_view v, HostOptions& o) { return ParseWindowSize(v, o); },
         .notOnAPage = ""},
        {.name = "--scale",
         .value = "N",
         .help = "the window's first size at N times " + Size(PictureWidth, PictureHeight) + " and the lights' strip, 1-" +
                 std::to_string(LargestScale) + " (default " + std::to_string(FirstScale) + ")",
         .takes = "1 to " + std::to_string(LargestScale),
         .apply = [](std::string_view v, HostOptions& o) {
             uint64_t n;
             return Number(v, LargestScale, n) && n > 0 && (o.windowScale = static_cast<uint32_t>(n), true);
         },
         .notOnAPage = ""},
    };
}
}  // namespace

const std::vector<OptionRow>& OptionTable() {
    // Built by the first call, once even when threads race for it. Nothing changes the vector
    // afterwards, so the row pointers that FindOption hands out stay valid.
    static const std::vector<OptionRow> rows = Rows();
    return rows;
}

// The name must match whole, with no abbreviations. The system test is part of the match:
// --installed-song has two rows for different systems, and by name alone the first would be found
// everywhere.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : OptionTable())
        if (OnThisSystem(row) && name == row.name) return &row;
    // An unknown name and an option of other systems look the same to the caller.
    return nullptr;
}
