// The help and version texts: one column for every option's help, lines that
// fit a terminal, and what a user must know to run the show.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/pc/fm_chip.h"
#include "machine/platform/this_system.h"
#include "machine/run/host_help.h"
#include "machine/run/host_keys.h"
#include "machine/run/host_options.h"
#include "machine/run/option_table.h"
#include "project_facts.h"
#include "support/named_rows.h"
#include "support/scratch.h"

namespace {
// Gives the parser a whole command line, program name first, and returns the text it leaves in
// message. It suits only lines the parser answers itself. Any result but Done fails the test
// without ending it, so the caller's comparison still shows the text.
std::string Answer(std::vector<const char*> argv) {
    HostOptions options;
    std::string message;
    EXPECT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, message), HostOptionsResult::Done);
    return message;
}

TEST(HelpText, EveryOptionsHelpStartsInColumn24AndNoLineIsWiderThan79) {
    const std::vector<std::string> lines = Lines(HostOptionsHelp("korvel"));
    int rows = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 79u) << lines[i];
        // Searching backwards from position 0 can match only at the start, so this passes over any
        // line that does not begin an option.
        if (lines[i].rfind("  --", 0) != 0) continue;
        ++rows;
        // The help stands after two spaces or more on the option's line, or alone on the next one.
        const std::string& line = lines[i];
        // Columns count from 0, and the size test comes first so that index 24 exists. A line "
        // --version" has 11 characters, so 13 spaces must follow it before its help.
        const bool sameLine = line.size() > 24 && line[22] == ' ' && line[23] == ' ' && line[24] != ' ';
        // The search begins at index 2, past the indent; a double space after that would mean help
        // on the same line.
        const bool nextLine = line.find("  ", 2) == std::string::npos && i + 1 < lines.size() &&
                              lines[i + 1].rfind(std::string(24, ' '), 0) == 0 && lines[i + 1][24] != ' ';
        // Exactly one form must hold. Neither means the help is out of its column or missing.
        EXPECT_TRUE(sameLine != nextLine) << line;
    }
    // Without this the test would pass on a text where no line was recognised as an option.
    EXPECT_GT(rows, 20);
}

struct HelpSays {
    const char* name;
    std::string text;
};

// The window's first and last host keys in the table, as the help names them.
std::string FirstAndLastWindowKeys() {
    std::string first, last;
    for (const HostKey& row : HostKeys) {
        if ((row.hosts & InTheWindow) == 0) continue;
        if (first.empty()) first = HostKeyWords(row);
        last = HostKeyWords(row);
    }
    return first + " to " + last;
}

// Read as running text: wrapped lines and the columns' spaces as single spaces.
std::string RunningText(const std::string& text) {
    std::string running;
    for (char c : text)
        if (!((c == ' ' || c == '\n') && !running.empty() && running.back() == ' ')) running += c == '\n' ? ' ' : c;
    return running;
}

// The help says every fact of this system from its one table: the options,
// the window's keys, the FM cores, the exit codes and where the song is.
std::vector<std::string> TablesFacts() {
    std::vector<std::string> facts;
    for (const OptionRow& row : OptionTable())
        if (OnThisSystem(row)) facts.push_back(std::string(row.name) + (row.value ? std::string(" ") + row.value : "") + " " + row.help);
    for (const HostKeyLine& line : HostKeyLines(InTheWindow, "korvel")) facts.push_back(line.keys + " " + line.help);
    for (const FmCoreRow& row : FmCores) facts.push_back(std::string(row.name) + " " + row.words);
    for (const ExitCodeLine& line : ExitCodeLines()) facts.push_back(line.codes + " " + line.words);
    facts.push_back(std::string(SongFileName) + " " + SongPlaceWords());
    if (*DataFromProgram != '\0' && std::string_view(DataFromProgram) != ".")
        facts.push_back(std::string(DataFromProgram) + "/ the installed data folder");
    return facts;
}

TEST(HelpText, SaysEveryFactOfItsTables) {
    const std::string help = RunningText(HostOptionsHelp("korvel"));
    for (const std::string& fact : TablesFacts()) EXPECT_NE(help.find(RunningText(fact)), std::string::npos) << fact;
}

// The options of another system only, and the words of another system, are not in this system's help.
TEST(HelpText, NamesNoOptionOrWordOfAnotherSystem) {
    const std::string help = RunningText(HostOptionsHelp("korvel"));
    for (const OptionRow& row : OptionTable())
        if (!OnThisSystem(row) && FindOption(row.name) == nullptr) {
            EXPECT_EQ(help.find(std::string(" ") + row.name + " "), std::string::npos) << row.name;
        }
    struct SystemWord {
        const char* word;
        uint8_t systems;
    };
    constexpr SystemWord Words[] = {{"X11", OnPosix},         {"XScreenSaver", OnPosix}, {"X window", OnPosix},
                                    {"/usr/share", OnPosix},  {"SIGTERM", OnPosix},      {"SIGHUP", OnPosix},
                                    {"Windows", OnWindows},   {".exe", OnWindows},       {"Ctrl+Break", OnWindows},
                                    {"console", OnWindows}};
    for (const SystemWord& w : Words)
        if ((w.systems & ThisSystem) == 0) {
            EXPECT_EQ(help.find(w.word), std::string::npos) << w.word;
        }
}

// What the help says beside its tables: how to run the show.
class HelpNames : public ::testing::TestWithParam<HelpSays> {};

TEST_P(HelpNames, WhatTheUserMustKnow) {
    const std::string help = RunningText(HostOptionsHelp("korvel"));
    EXPECT_NE(help.find(GetParam().text), std::string::npos) << help;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HelpNames,
    ::testing::Values(HelpSays{"TheInstalledName", "Usage: korvel [OPTION]... [-- WORD]"},
                      HelpSays{"ShortHelp", "-h, --help this text"},
                      HelpSays{"Version", "--version the program's name and version"},
                      HelpSays{"HostKeysOnly", "every other key, plain or with Shift, Ctrl or Alt, is the show's"},
                      HelpSays{"HostKeysNeverReachTheShow",
                               "The window's own keys, " + FirstAndLastWindowKeys() +
                                   " above, never reach the show, nor does the Ctrl or Alt pressed for them"},
                      HelpSays{"TheScreenshotsNameIsTheProgramsOwn",
                               HostKeysWords(HostAction::Screenshot, InTheWindow) + " a screenshot, korvel-screenshot-N.png"},
                      HelpSays{"AKeyEndsTheRoll", "any key ends the credit roll"},
                      HelpSays{"ShiftEndsTheLightShow", "Shift held on the closing screen, ends its blinking lights and the show"}),
    RowName());

// Words a newcomer would have to look up, and what the help says instead.
class HelpAvoids : public ::testing::TestWithParam<HelpSays> {};

TEST_P(HelpAvoids, Jargon) {
    const std::string help = RunningText(HostOptionsHelp("korvel"));
    EXPECT_EQ(help.find(GetParam().text), std::string::npos) << help;
}

INSTANTIATE_TEST_SUITE_P(Rows, HelpAvoids,
                         ::testing::Values(HelpSays{"HostOptions", "host option"}, HelpSays{"VirtualTime", "virtual time"},
                                           HelpSays{"KeystrokeWaits", "waits from the moment"},
                                           HelpSays{"DosboxRawOpl", "DOSBox Raw OPL"},
                                           HelpSays{"WaveformSelect", "waveform select"},
                                           HelpSays{"MachinesClock", "machine's clock"}),
                         RowName());

// -h is --help wherever the options stand, and what follows it never runs.
struct HelpAsked {
    const char* name;
    std::vector<const char*> argv;
};

class ShortHelp : public ::testing::TestWithParam<HelpAsked> {};

TEST_P(ShortHelp, IsTheHelp) { EXPECT_EQ(Answer(GetParam().argv), HostOptionsHelp("intro")); }

INSTANTIATE_TEST_SUITE_P(Rows, ShortHelp,
                         ::testing::Values(HelpAsked{"Alone", {"intro", "-h"}},
                                           HelpAsked{"AfterHeadless", {"intro", "--headless", "-h", "--frames", "5"}},
                                           HelpAsked{"BeforeAValue", {"intro", "-h", "--frames", "5"}},
                                           HelpAsked{"LongForm", {"intro", "--headless", "--help"}}),
                         RowName());

TEST(ShortHelp, AfterTheOptionsEndIsTheShowsOwnWord) {
    HostOptions options;
    std::string message;
    const std::vector<const char*> argv = {"intro", "--headless", "--", "-h"};
    EXPECT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, message), HostOptionsResult::Run);
    EXPECT_EQ(options.commandTail, "-h");
}

TEST(HelpText, TheProgramsNameIsShownEscaped) {
    // The escape as four characters, never the byte that would colour the terminal.
    EXPECT_EQ(Answer({"/usr/games/x\x1B[31m", "--version"}), std::string("x\\x1B[31m (korvel) ") + ProgramVersion);
    EXPECT_EQ(Lines(Answer({"/usr/games/x\x1B[31m", "--help"}))[0], "Usage: x\\x1B[31m [OPTION]... [-- WORD]");
}

// Every message begins with the program's name as Shown() gives it: a control byte never reaches the terminal raw.
struct NameCase {
    const char* name;
    std::string path;  // argv[0]
    std::string start;
};

class MessageNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(MessageNames, BeginWithTheNameShown) {
    NameMessages(GetParam().path.c_str());
    const std::string start = MessageStart();
    NameMessages("intro");
    EXPECT_EQ(start, GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Rows, MessageNames,
                         ::testing::Values(NameCase{"Installed", "/usr/games/korvel", "korvel: "},
                                           NameCase{"AnEscape", "x\x1B[31m", "x\\x1B[31m: "},
                                           NameCase{"ANewline", "/tmp/a\nb", "a\\nb: "},
                                           NameCase{"Nothing", "", "intro: "},
                                           // A long name keeps its first 60 bytes, escaped whole.
                                           NameCase{"LongAndEscaped", "/bin/\x01" + std::string(70, 'k'),
                                                    "\\x01" + std::string(59, 'k') + ": "}),
                         RowName());

struct VersionCase {
    const char* name;
    const char* program;
    const char* says;
};

class VersionNames : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionNames, TheNameStartedUnderAndTheVersion) {
    EXPECT_EQ(Answer({GetParam().program, "--version"}), std::string(GetParam().says) + " (korvel) " + ProgramVersion);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionNames,
                         ::testing::Values(VersionCase{"Installed", "/usr/games/korvel", "korvel"},
                                           VersionCase{"Gated", "/usr/games/korvel-gated", "korvel-gated"},
                                           VersionCase{"BuildTree", "./intro", "intro"}),
                         RowName());
}  // namespace

namespace {
struct StemCase {
    const char* name;
    const char* program;   // the program's name, as messages show it
    const char* stem;      // what its screenshots' names begin with
};
class ScreenshotNames : public ::testing::TestWithParam<StemCase> {};

// The program's own name where it is plain, so a screenshot of `korvel` is korvel-screenshot-N.png.
TEST_P(ScreenshotNames, BeginWithTheProgramsPlainName) { EXPECT_EQ(FileNameStem(GetParam().program), GetParam().stem); }

INSTANTIATE_TEST_SUITE_P(Rows, ScreenshotNames,
                         ::testing::Values(StemCase{"Installed", "korvel", "korvel"}, StemCase{"BuildTree", "intro", "intro"},
                                           StemCase{"Gated", "korvel-gated", "korvel-gated"},
                                           StemCase{"AnEscapeInIt", "x\\x1B[31m", "korvel"}, StemCase{"AFolderInIt", "a/b", "korvel"},
                                           StemCase{"ADashFirst", "-x", "korvel"}, StemCase{"Empty", "", "korvel"}),
                         RowName());
}  // namespace
