#include "machine/run/host_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "machine/pc/pc_core.h"

namespace {
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= max;
}

bool ParseSeconds(std::string_view text, int64_t& cycles) {
    const std::string copy(text);
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e7) return false;
    cycles = static_cast<int64_t>(std::llround(seconds * static_cast<double>(PitHz)));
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
            bits |= 0x10;
        else if (name == "num")
            bits |= 0x20;
        else if (name == "caps")
            bits |= 0x40;
        else
            return false;
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
        if (text.empty()) return false;
    }
    return bits != 0;
}
}  // namespace

const char* HostOptionsHelp() {
    return "usage: intro [host options] [--] [program arguments]\n"
           "Host options come first; the first argument that is not one, or --, ends them.\n"
           "  --headless            run without a window, on virtual time\n"
           "  --fullscreen          start the window fullscreen (Alt+Enter toggles)\n"
           "  --keyboard-lights     the real keyboard's lock lights follow the machine's too (X11)\n"
           "  --fps N               frames a second of the machine (default 70; 0 as fast as it goes)\n"
           "  --frames N            end the run after N frames, exit code 0\n"
           "  --key-at FRAME        a keystroke waits from the moment that frame is shown (repeatable)\n"
           "  --shift-at SECONDS    a Shift key is held from that time of the machine's clock\n"
           "  --right-shift-at SECONDS  the right Shift key is held from that time on\n"
           "  --shift-release-at SECONDS  both Shift keys are let go at that time\n"
           "  --key-at-time SECONDS  a keystroke waits from that time of the clock (repeatable)\n"
           "  --locks-on LIST       lock states on at start, their lights lit: num,caps,scroll\n"
           "  --timer-seed N        the timer's phase at start, 0-65535 (chooses the tint)\n"
           "  --snapshot FRAME=FILE.png  a picture of that frame, or of the last (last=FILE.png)\n"
           "  --snapshot-scale N    pictures at 320x200 (1) or 4:3 at 320N x 240N\n"
           "  --record FILE.mp4     a video of the run (or .mkv), headless, through ffmpeg; without\n"
           "                        scripted keys: one pass of the list, a key, 5 s of the closing, Shift\n"
           "  --trace FILE          a line per frame, random sample, port write and text write\n"
           "  --text-memory FILE    the 4,000 bytes of text display memory at the end, in text mode\n"
           "  --memory-kb N         free memory the machine gives the program (default 512)\n"
           "  --wav FILE            the show's audio, 16-bit mono at 49716 Hz\n"
           "  --dro FILE            the FM register stream as a DOSBox Raw OPL 2.0 capture\n"
           "  --fm-core NAME        the FM emulation: mame (default), ken, nuked, woody\n"
           "  --fm-waveforms        the FM chip starts with waveform select on, as on later cards\n"
           "  --help, --version\n";
}

HostOptionsResult ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& message) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.substr(0, 2) != "--") break;
        std::string_view name = arg;
        std::string_view value;
        bool hasValue = false;
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        auto bad = [&](const char* what) {
            message = "intro: " + std::string(name) + " " + what + " (see --help)";
            return HostOptionsResult::Error;
        };
        uint64_t number = 0;
        if (name == "--help") {
            message = HostOptionsHelp();
            return HostOptionsResult::Done;
        } else if (name == "--version") {
            message = "intro 0.1.0";
            return HostOptionsResult::Done;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--fullscreen") {
            options.fullscreen = true;
        } else if (name == "--keyboard-lights") {
            options.desktopLights = true;
        } else if (name == "--fps") {
            if (!takeValue() || !ParseUnsigned(value, 100000, number)) return bad("takes a whole number up to 100000");
            options.fps = static_cast<uint32_t>(number);
        } else if (name == "--frames") {
            if (!takeValue() || !ParseUnsigned(value, UINT32_MAX, number)) return bad("takes a whole number");
            options.frames = number;
        } else if (name == "--key-at") {
            if (!takeValue() || !ParseUnsigned(value, UINT32_MAX, number)) return bad("takes a frame number");
            options.keyAt.push_back(number);
        } else if (name == "--shift-at") {
            if (!takeValue() || !ParseSeconds(value, options.shiftAtCycles)) return bad("takes seconds, such as 2.5");
        } else if (name == "--right-shift-at") {
            if (!takeValue() || !ParseSeconds(value, options.rightShiftAtCycles)) return bad("takes seconds, such as 2.5");
        } else if (name == "--shift-release-at") {
            if (!takeValue() || !ParseSeconds(value, options.shiftReleaseAtCycles)) return bad("takes seconds, such as 2.5");
        } else if (name == "--key-at-time") {
            int64_t cycles = 0;
            if (!takeValue() || !ParseSeconds(value, cycles)) return bad("takes seconds, such as 2.5");
            options.keyAtCycles.push_back(cycles);
        } else if (name == "--locks-on") {
            if (!takeValue() || !ParseLocks(value, options.locksOn)) return bad("takes a list of num, caps, scroll");
        } else if (name == "--text-memory") {
            if (!takeValue() || value.empty()) return bad("takes a file name");
            options.textMemoryPath = std::string(value);
        } else if (name == "--timer-seed") {
            if (!takeValue() || !ParseUnsigned(value, 65535, number)) return bad("takes a number from 0 to 65535");
            options.timerSeed = static_cast<uint16_t>(number);
            options.timerSeedGiven = true;
        } else if (name == "--snapshot") {
            SnapshotRequest request;
            if (!takeValue() || !ParseSnapshot(value, request)) return bad("takes FRAME=FILE.png or last=FILE.png");
            options.snapshots.push_back(request);
        } else if (name == "--snapshot-scale") {
            if (!takeValue() || !ParseUnsigned(value, 8, number) || number == 0) return bad("takes 1 to 8");
            options.snapshotScale = static_cast<uint32_t>(number);
        } else if (name == "--record") {
            if (!takeValue() || value.empty()) return bad("takes a file name ending in .mp4 or .mkv");
            options.recordPath = std::string(value);
            options.headless = true;
        } else if (name == "--trace") {
            if (!takeValue() || value.empty()) return bad("takes a file name");
            options.tracePath = std::string(value);
        } else if (name == "--memory-kb") {
            if (!takeValue() || !ParseUnsigned(value, 4194304, number)) return bad("takes a number of KiB");
            options.memoryKb = static_cast<uint32_t>(number);
        } else if (name == "--wav" || name == "--dro") {
            if (!takeValue() || value.empty()) return bad("takes a file name");
            (name == "--wav" ? options.wavPath : options.droPath) = std::string(value);
        } else if (name == "--fm-core") {
            static constexpr std::string_view Cores[] = {"mame", "ken", "nuked", "woody"};
            if (!takeValue()) return bad("takes mame, ken, nuked or woody");
            const auto* found = std::find(std::begin(Cores), std::end(Cores), value);
            if (found == std::end(Cores)) return bad("takes mame, ken, nuked or woody");
            options.fmCore = static_cast<uint8_t>(found - std::begin(Cores));
        } else if (name == "--fm-waveforms") {
            options.fmWaveforms = true;
        } else {
            message = "intro: unknown host option " + std::string(name) + " (see --help)";
            return HostOptionsResult::Error;
        }
    }
    options.commandTail.clear();
    for (const int first = i; i < argc; ++i) {
        if (i > first) options.commandTail += ' ';
        options.commandTail += argv[i];
    }
    return HostOptionsResult::Run;
}
