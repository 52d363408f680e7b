#include "machine/run/host_options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/recording/recording.h"
#include "machine/recording/recording_forms.h"
#include "machine/platform/folder_entries.h"
#include "machine/run/option_rules.h"
#include "machine/run/option_table.h"
#include "project_facts.h"

namespace {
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

// Joins the endings for a message: the recording's four become ".mp4, .mkv, .webm or .gif". The
// first gets no separator and the one before the closing null gets " or ", so a list of one is
// just its name.
std::string EndingsText(const char* const* endings) {
    std::string text;
    for (const char* const* e = endings; *e != nullptr; ++e) text += std::string(e == endings ? "" : e[1] == nullptr ? " or " : ", ") + *e;
    return text;
}

// XScreenSaver's own spellings, with one dash, taken after --screensaver or --root
// (its settings' preview adds -window-id to a hack's `--root`).
std::string_view SaverSpelling(std::string_view arg, bool saver) {
    if (saver && arg == "-root") return "--root";
    if (saver && arg == "-window-id") return "--window-id";
    return arg;
}

// The name the program was started under, as its usage and version say it.
std::string ProgramName(int argc, const char* const* argv) { return Shown(ProgramNameOf(argc < 1 ? nullptr : argv[0])); }


// One option of the command line, its name and its value (after = or as the next argument).
struct GivenOption {
    std::string_view name, value;
    bool hasValue = false;
};

// --help and --version answer at once; anything else is an option of the table,
// its value applied; false with the line for stderr.
bool TakeOption(int argc, const char* const* argv, int& i, GivenOption& given, std::vector<std::string_view>& seen,
                HostOptions& options, std::string& message, bool& answered) {
    const std::string_view name = given.name;
    auto bad = [&](const std::string& what) {
        message = MessageStart() + Shown(name) + " " + what + " (see --help)";
        return false;
    };
    if (name == "--help" || name == "--version") {
        if (given.hasValue) return bad("takes no value");
        const std::string program(ProgramName(argc, argv));
        message = name == "--help" ? HostOptionsHelp(program) : program + " (korvel) " + ProgramVersion;
        return answered = true;
    }
    const OptionRow* row = FindOption(name);
    if (row == nullptr) {
        message = MessageStart() + "unknown option " + Shown(name) + " (see --help)";
        return false;
    }
    if (!row->repeats && std::find(seen.begin(), seen.end(), name) != seen.end()) return bad("is given twice");
    seen.push_back(row->name);
    std::string_view value = given.value;
    if (row->value == nullptr) {
        if (given.hasValue) return bad("takes no value");
    } else if (!given.hasValue) {
        if (i + 1 >= argc) return bad("takes " + row->takes);
        value = argv[++i];
        // A forgotten value would otherwise swallow the next option as a file name.
        if (value.substr(0, 2) == "--") return bad("takes " + row->takes + ", not the option " + Shown(value));
    }
    return row->apply(value, options) || bad("takes " + row->takes);
}
}  // namespace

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
        GivenOption given{arg, {}, false};
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) given = {arg.substr(0, eq), arg.substr(eq + 1), true};
        bool answered = false;
        if (!TakeOption(argc, argv, i, given, seen, options, message, answered)) return HostOptionsResult::Error;
        if (answered) return HostOptionsResult::Done;
    }
    options.given.assign(seen.begin(), seen.end());
    if (const std::string broken = BrokenOptionRule(seen, options); !broken.empty()) {
        message = MessageStart() + broken;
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
    for (const OptionRow& row : OptionTable()) {
        if (!OnThisSystem(row)) continue;
        if (row.path != nullptr && !(options.*row.path).empty()) outputs.push_back({row.name, options.*row.path, row.endings, row.output, 0});
        if (row.pictures != nullptr)
            for (const SnapshotRequest& s : options.*row.pictures) outputs.push_back({row.name, s.path, row.endings, row.output, s.frame});
    }
    return outputs;
}

std::string OptionRefusedOnAPage(const HostOptions& options) {
    for (const std::string& name : options.given) {
        const OptionRow* row = FindOption(name);
        if (row != nullptr && row->notOnAPage != nullptr)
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
