// The help and version texts: one column for every option's help, lines that
// fit a terminal, and what a user must know to run the show.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "machine/run/host_options.h"
#include "support/named_rows.h"
#include "support/scratch.h"

namespace {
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
        if (lines[i].rfind("  --", 0) != 0) continue;
        ++rows;
        // The help stands after two spaces or more on the option's line, or alone on the next one.
        const std::string& line = lines[i];
        const bool sameLine = line.size() > 24 && line[22] == ' ' && line[23] == ' ' && line[24] != ' ';
        const bool nextLine = line.find("  ", 2) == std::string::npos && i + 1 < lines.size() &&
                              lines[i + 1].rfind(std::string(24, ' '), 0) == 0 && lines[i + 1][24] != ' ';
        EXPECT_TRUE(sameLine != nextLine) << line;
    }
    EXPECT_GT(rows, 20);
}

struct HelpSays {
    const char* name;
    const char* text;
};

class HelpNames : public ::testing::TestWithParam<HelpSays> {};

TEST_P(HelpNames, WhatTheUserMustKnow) {
    // Read as running text: wrapped lines and the columns' spaces as single spaces.
    std::string help;
    for (char c : HostOptionsHelp("korvel"))
        if (!((c == ' ' || c == '\n') && !help.empty() && help.back() == ' ')) help += c == '\n' ? ' ' : c;
    EXPECT_NE(help.find(GetParam().text), std::string::npos) << help;
}

INSTANTIATE_TEST_SUITE_P(Rows, HelpNames,
                         ::testing::Values(HelpSays{"TheInstalledName", "Usage: korvel [host options]"},
                                           HelpSays{"AltEnter", "Alt+Enter toggles fullscreen"},
                                           HelpSays{"CtrlF5", "Ctrl+F5 writes a screenshot"},
                                           HelpSays{"CtrlF9", "Ctrl+F9 quits, finishing the files"},
                                           HelpSays{"Pause", "Alt+Pause, Ctrl+F8 pauses or resumes"},
                                           HelpSays{"Mute", "Ctrl+F10 mutes or unmutes"},
                                           HelpSays{"Volume", "Ctrl+F11, Ctrl+F12 the sound's volume down or up by 10"},
                                           HelpSays{"VolumeAtStart", "--volume N the window's sound volume at start, 0-100"},
                                           HelpSays{"HostKeysOnly", "every other key, plain or with Shift, Ctrl or Alt, is the show's"},
                                           HelpSays{"AKeyEndsTheRoll", "any key ends the credit roll"},
                                           HelpSays{"ShiftEndsTheClosing", "Shift held, ends the closing screen"},
                                           HelpSays{"TheSongInTheCurrentFolder", "looked for in the current folder"},
                                           HelpSays{"ThenInTheDataFolder", "../share/games/korvel from the program's own folder"},
                                           HelpSays{"FramesZeroIsNoLimit", "0: no limit"},
                                           HelpSays{"Version", "--version the program's name and version"}),
                         RowName());

struct VersionCase {
    const char* name;
    const char* program;
    const char* says;
};

class VersionNames : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionNames, TheNameStartedUnderAndTheVersion) {
    EXPECT_EQ(Answer({GetParam().program, "--version"}), std::string(GetParam().says) + " (korvel) " INTRO_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionNames,
                         ::testing::Values(VersionCase{"Installed", "/usr/games/korvel", "korvel"},
                                           VersionCase{"Gated", "/usr/games/korvel-gated", "korvel-gated"},
                                           VersionCase{"BuildTree", "./intro", "intro"}),
                         RowName());
}  // namespace
