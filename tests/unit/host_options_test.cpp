// The host options a command line gives, parsed in the test's process: what each
// row's options come to. The options refused are in runs/option_refusals_test.cpp,
// where the program itself refuses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/run/host_options.h"
#include "machine/run/option_table.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "support/named_rows.h"

namespace {
struct ParseCase {
    const char* name;
    std::vector<const char*> args;   // after the program's name
    int arguments = -1;              // the words the program is given as its own arguments; -1: not looked at
    int fmCore = -1;                 // the FM core chosen; -1: not looked at
    int64_t saverWindow = -1;        // the X window a screensaver draws into (0: none named); -1: not looked at
};
class OptionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(OptionParse, GivesTheRowsOptions) {
    const ParseCase& c = GetParam();
    std::vector<const char*> argv = {"intro"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // XScreenSaver's options are those of a system that has it.
    if (c.saverWindow >= 0 && FindOption("--screensaver") == nullptr) GTEST_SKIP() << "no XScreenSaver on this system";
    HostOptions options;
    std::string message;
    ASSERT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, message), HostOptionsResult::Run)
        << message;
    if (c.fmCore >= 0) {
        EXPECT_EQ(options.fmCore, c.fmCore);
    }
    if (c.saverWindow >= 0) {
        EXPECT_TRUE(options.screensaver);
        EXPECT_EQ(options.saverWindow, static_cast<uint64_t>(c.saverWindow));
    }
    if (c.arguments >= 0) {
        // Host options never count among the program's arguments.
        StartHeadless(options);
        EXPECT_EQ(ArgumentCount(), c.arguments) << "tail: '" << options.commandTail << "'";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OptionParse,
    ::testing::Values(
        ParseCase{.name = "None", .args = {}, .arguments = 0},
        ParseCase{.name = "SpacesOnly", .args = {"   "}, .arguments = 0},
        ParseCase{.name = "One", .args = {"x"}, .arguments = 1},
        ParseCase{.name = "Two", .args = {"a", "b"}, .arguments = 2},
        ParseCase{.name = "TwoInOneArgument", .args = {"a b"}, .arguments = 2},
        ParseCase{.name = "ControlCharactersSeparate", .args = {"\t x \x01 y"}, .arguments = 2},
        ParseCase{.name = "OneAfterAnOptionAndItsValue", .args = {"--frames", "5", "x"}, .arguments = 1},
        ParseCase{.name = "OptionsOnly", .args = {"--frames=5", "--headless"}, .arguments = 0},
        ParseCase{.name = "AnOptionAfterTheDoubleDash", .args = {"--fps", "0", "--", "--frames"}, .arguments = 1},
        ParseCase{.name = "ThreeAfterTheDoubleDash", .args = {"--", "a", "b", "c"}, .arguments = 3},
        ParseCase{.name = "EmptyArgumentsBeforeOne", .args = {"", "", "x"}, .arguments = 1},
        ParseCase{.name = "FmCoreMame", .args = {"--fm-core", "mame"}, .fmCore = 0},
        ParseCase{.name = "FmCoreKen", .args = {"--fm-core", "ken"}, .fmCore = 1},
        ParseCase{.name = "FmCoreNuked", .args = {"--fm-core", "nuked"}, .fmCore = 2},
        ParseCase{.name = "FmCoreWoody", .args = {"--fm-core", "woody"}, .fmCore = 3},
        // XScreenSaver's own words for the window, with one dash after --screensaver, and its 0x ids.
        ParseCase{.name = "SaverWindowInHex", .args = {"--screensaver", "-window-id", "0x2a00007"}, .arguments = 0, .saverWindow = 0x2a00007},
        ParseCase{.name = "SaverWindowInDecimal", .args = {"--window-id=44040199"}, .arguments = 0, .saverWindow = 44040199},
        ParseCase{.name = "SaverOnTheRoot", .args = {"--screensaver", "-root", "--sound"}, .arguments = 0, .saverWindow = 0},
        // XScreenSaver's settings add the preview's window to the hack's --root: the window wins.
        ParseCase{.name = "SaverPreviewAfterRoot", .args = {"--root", "-window-id", "0x600ee5"}, .arguments = 0, .saverWindow = 0x600ee5},
        ParseCase{.name = "SaverPreviewAfterTheHacksRoot", .args = {"--screensaver", "--root", "--window-id", "0x600ee5"}, .arguments = 0, .saverWindow = 0x600ee5},
        ParseCase{.name = "OneDashRootWithoutTheSaverIsTheProgramsOwn", .args = {"-root"}, .arguments = 1}),
    RowName());
}  // namespace

namespace {
// A page takes no option that writes a file or opens a window: it names the one the user gave.
struct PageRefusalCase {
    const char* name;
    std::vector<const char*> args;
    const char* refused;
};
class PageRefusal : public ::testing::TestWithParam<PageRefusalCase> {};

TEST_P(PageRefusal, NamesTheOptionGiven) {
    std::vector<const char*> argv = {"intro"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    HostOptions options;
    std::string message;
    ASSERT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, message), HostOptionsResult::Run) << message;
    EXPECT_EQ(OptionRefusedOnAPage(options), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(Page, PageRefusal,
                         ::testing::Values(PageRefusalCase{"RecordSetsHeadless", {"--record", "x.mp4"}, "--record"},
                                           PageRefusalCase{"Headless", {"--headless", "--frames", "3"}, "--headless"},
                                           PageRefusalCase{"FullscreenWithItsHint", {"--fullscreen"}, "--fullscreen (double-click the picture)"},
                                           PageRefusalCase{"WindowSize", {"--window-size", "640x496"}, "--window-size"},
                                           PageRefusalCase{"Scale", {"--scale", "2"}, "--scale"},
                                           PageRefusalCase{"WavAfterAnOptionThePageTakes", {"--frames", "3", "--wav", "x.wav"}, "--wav"},
                                           PageRefusalCase{"NothingRefused", {"--frames", "3"}, ""}),
                         RowName());
}  // namespace

namespace {
// An option of another system only is no option here: refused as unknown (on Windows, XScreenSaver's).
TEST(OptionTable, AnotherSystemsOptionIsUnknownHere) {
    for (const OptionRow& row : OptionTable()) {
        if (OnThisSystem(row) || FindOption(row.name) != nullptr) continue;
        std::vector<const char*> argv = {"intro", row.name};
        if (row.value != nullptr) argv.push_back("1");
        HostOptions options;
        std::string message;
        EXPECT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, message), HostOptionsResult::Error) << row.name;
        EXPECT_NE(message.find("unknown option " + std::string(row.name)), std::string::npos) << message;
    }
}

// Each name has one row on each system, and every row is some system's.
TEST(OptionTable, OneRowANameOnEachSystem) {
    const std::vector<OptionRow>& rows = OptionTable();
    for (size_t a = 0; a < rows.size(); ++a) {
        EXPECT_NE(rows[a].systems, 0) << rows[a].name;
        for (size_t b = a + 1; b < rows.size(); ++b)
            if (std::string_view(rows[a].name) == rows[b].name) {
                EXPECT_EQ(rows[a].systems & rows[b].systems, 0) << rows[a].name;
            }
    }
}
}  // namespace
