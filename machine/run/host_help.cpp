// The help, for the system the program was built for: the usage, the option
// table's rows of this system, the host keys, the FM cores, the exit codes and
// the files, each from its one table.
#include <iterator>
#include <string>
#include <string_view>

#include "machine/outputs/message_name.h"
#include "machine/pc/fm_chip.h"
#include "machine/platform/stop_signals.h"
#include "machine/platform/this_system.h"
#include "machine/run/exit_code.h"
#include "machine/run/host_help.h"
#include "machine/run/host_keys.h"
#include "machine/run/host_options.h"
#include "machine/run/option_table.h"
#include "project_facts.h"

namespace {
// The rows' help starts in one column and is wrapped before the 80th; a head
// too wide for that column stands on a line of its own.
constexpr size_t HelpColumn = 24;
// The last column a line may fill: a word that ends exactly at 79 still fits, and one that would
// reach 80 moves to the next line.
constexpr size_t HelpWidth = 79;

// Text from column `at` on; its further lines start at column `indent`.
void AppendWrapped(std::string& out, std::string_view text, size_t at, size_t indent) {
    // The first word goes out with neither a space nor a break before it, because the caller has
    // already placed the line at column `at`.
    bool first = true;
    // Empty text skips the loop and gives only the closing newline.
    while (!text.empty()) {
        const size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        // The 1 is the space before the word: at column 70 a word of 8 makes 79 and stays, one of
        // 9 makes 80 and wraps. Words are never split, so one too long for a whole line runs past
        // the width.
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
        // The last word has no space after it; without the npos case, end + 1 would wrap round to
        // 0 and the loop would take that word forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    out += '\n';
}

}  // namespace

void AppendRow(std::string& out, const std::string& head, std::string_view help) {
    out += head;
    // A head of up to 22 characters shares the line with its help, with at least two spaces
    // between; one of 23 or more gets its own line. This test also keeps the subtraction below
    // from going under zero.
    if (head.size() + 2 > HelpColumn) out += "\n" + std::string(HelpColumn, ' ');
    else out += std::string(HelpColumn - head.size(), ' ');
    // Both branches leave the text at HelpColumn, so the wrapping starts there and returns there.
    AppendWrapped(out, help, HelpColumn, HelpColumn);
}

std::vector<HostKeyLine> HostKeyLines(uint8_t host, std::string_view program) {
    std::vector<HostKeyLine> lines;
    for (const HostKey& row : HostKeys) {
        // Rows of other hosts are dropped before lines are joined, so a row with null help must
        // have the same hosts as the row it continues; otherwise its key would join an unrelated
        // line.
        if ((row.hosts & host) == 0) continue;
        // Ctrl+F8 has null help and follows Alt+Pause, which gives the single line "Alt+Pause,
        // Ctrl+F8". The first row kept for a host needs help of its own, since a string cannot be
        // built from null.
        if (row.help == nullptr && !lines.empty()) {
            lines.back().keys += ", " + HostKeyWords(row);
            continue;
        }
        std::string help = row.help;
        // Only the first PROGRAM in a row is replaced; 7 is its length.
        if (const size_t at = help.find("PROGRAM"); at != std::string::npos) help.replace(at, 7, FileNameStem(program));
        lines.push_back({HostKeyWords(row), help});
    }
    return lines;
}

std::vector<ExitCodeLine> ExitCodeLines() {
    std::vector<ExitCodeLine> lines;
    for (const ExitCodeRow& row : ExitCodeRows) {
        // A row without words stands for the stop signals, and its line is built below from Stops.
        if (row.words != nullptr) {
            std::string words = row.words;
            if (row.quitKeysToo) words += " (or " + HostKeysWords(HostAction::Quit, InTheWindow) + ")";
            lines.push_back({std::to_string(row.code.value), words});
            continue;
        }
        ExitCodeLine stops;
        for (size_t i = 0; i < std::size(Stops); ++i) {
            stops.codes += (i == 0 ? "" : ", ") + std::to_string(ExitForSignal(Stops[i]).value);
            // Three names are joined as "A, B or C", two as "A or B"; the codes above take commas
            // throughout.
            stops.words += std::string(i == 0 ? "" : i + 1 == std::size(Stops) ? " or " : ", ") + StopName(Stops[i]);
        }
        stops.words += ", after every file was finished";
        lines.push_back(stops);
    }
    return lines;
}

std::string SongPlaceWords() {
    return std::string("the song file, its name's case ignored: the current folder's when it is a file that can be read, "
                       "otherwise the installed one (unless --installed-song)");
}

std::string HostOptionsHelp(std::string_view program) {
    std::string help = "Usage: " + std::string(program) + " [OPTION]... [-- WORD]\n\n";
    AppendWrapped(help, std::string(ProgramSummary) + ".", 0, 0);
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
    for (const OptionRow& row : OptionTable())
        if (OnThisSystem(row)) AppendRow(help, std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : ""), row.help);
    // These two are written by hand because TakeOption answers them before it looks in the option
    // table.
    AppendRow(help, "  -h, --help", "this text, then the program ends");
    AppendRow(help, "  --version", "the program's name and version, then the program ends");
    help += "\nKeys in the window:\n";
    // Any key and Shift belong to the show and are not in HostKeys, so their rows are written
    // here.
    AppendRow(help, "  any key", "ends the credit roll (the rest of the list then runs past, a line a frame)");
    AppendRow(help, "  Shift", "held on the closing screen, ends its blinking lights and the show; the window then keeps "
                               "the final screen until you press a key or close it (headless, the program ends)");
    const std::vector<HostKeyLine> keys = HostKeyLines(InTheWindow, program);
    for (const HostKeyLine& line : keys) AppendRow(help, "  " + line.keys, line.help);
    help += "  ";
    // The last key named on the last line: "Ctrl+F11, Ctrl+F12" gives "Ctrl+F12". With a single
    // key there is no space, and npos + 1 is 0, which takes the whole string.
    const std::string last = keys.back().keys.substr(keys.back().keys.rfind(' ') + 1);
    AppendWrapped(help, "The window's own keys, " + keys.front().keys + " to " + last + " above, never reach the show, nor does "
                        "the Ctrl or Alt pressed for them; every other key, plain or with Shift, Ctrl or Alt, is the show's.", 2, 2);
    help += "\nFM cores (--fm-core):\n";
    for (const FmCoreRow& row : FmCores) AppendRow(help, std::string("  ") + row.name, row.words);
    help += "\nExit codes:\n";
    for (const ExitCodeLine& line : ExitCodeLines()) AppendRow(help, "  " + line.codes, line.words);
    help += "\nFiles:\n";
    AppendRow(help, std::string("  ") + SongFileName, SongPlaceWords());
    // Three cases: "." is the program's own folder, an empty string gives no row, and anything
    // else is shown as a path with a slash added.
    if (std::string_view(DataFromProgram) == ".")
        AppendRow(help, "  (the program's folder)", "the installed one: the song beside the program");
    else if (*DataFromProgram != '\0')
        AppendRow(help, std::string("  ") + DataFromProgram + "/",
                  std::string("the installed data folder, from the program's own folder") +
                      (*PackageDataFolder != '\0' ? std::string(" (the package's ") + PackageDataFolder + ")" : ""));
    // AppendWrapped indents only the further lines, so the first line's two spaces are written
    // here to match the 2 it is given.
    help += "  ";
    AppendWrapped(help, "Files the options name are written relative to the current folder.", 2, 2);
    return help;
}

std::vector<HostOptionWords> HostOptionRows() {
    std::vector<HostOptionWords> rows;
    // The same filter as the help's option list, so both show the same rows. A flag's null value
    // becomes an empty view, and the views point at the table's text instead of copying it.
    for (const OptionRow& row : OptionTable())
        if (OnThisSystem(row)) rows.push_back({row.name, row.value ? row.value : "", row.help, row.notOnAPage == nullptr});
    return rows;
}
