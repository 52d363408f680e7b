// Host options the program refuses before it runs: exit code 2, one line that
// names the option, and no file written or touched. The options it takes are
// in unit/host_options_test.cpp.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"

namespace {
// What the one line holds: a piece of text, or several.
struct Said {
    // Text that must appear in the message. A row passes only if each piece is found, but the
    // pieces may stand in whatever order and with other text between them.
    std::vector<std::string> pieces;
    // Not explicit on purpose of use: a row writes a bare string literal where a Said is expected,
    // and this constructor converts it into a list of one piece. Marked explicit, the rows with a
    // single string would no longer compile.
    Said(const char* piece) : pieces{piece} {}
    // Takes a braced row entry such as {"--bogus", "(see --help)"}, turning each literal into a
    // std::string of its own, here two pieces.
    Said(std::initializer_list<const char*> some) : pieces(some.begin(), some.end()) {}
};

// An aggregate without constructors, so a row fills the members in the order they are declared;
// moving a member means changing the rows.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;   // the whole command line
    Said said;
    // The name the song is copied under. A row may leave it out; the lower-case row gives
    // tarvole.miv while its --trace says TARVOLE.MIV, so the two names differ in case alone.
    const char* song = "TARVOLE.MIV";
};

class OptionRefusal : public ::testing::TestWithParam<RefusalCase> {
protected:
    // Must stay declared before dir: members are initialised in declaration order, and dir copies
    // its path from here. GoogleTest builds a new fixture for each row, so no row shares this
    // object with another.
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    // Lists the folder as readdir gives it, with hidden files and the entries "." and ".."
    // included. A set makes the order of the listing irrelevant.
    std::set<std::string> Names() {
        std::set<std::string> names;
        // If the folder can't be opened the result is an empty set, which fails the comparison in
        // the test because that one expects at least "." and "..".
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* entry = readdir(d)) names.insert(entry->d_name);
            closedir(d);
        }
        return names;
    }
};

TEST_P(OptionRefusal, ExitsTwoWithOneLineAndWritesNothing) {
    const RefusalCase& c = GetParam();
    CopyFile(SONG_FILE, dir + "/" + c.song);
    // The reference is read from the source file, not from the copy the program can reach.
    const std::string song = ReadWholeFile(SONG_FILE);
    const int pid = StartProgram(INTRO_BINARY, c.args, dir);
    // An EXPECT, so that a wrong exit code still lets the checks below show what the program
    // printed. The limit is in milliseconds, half a minute.
    EXPECT_EQ(FinishProgram(pid, 30000), 2);
    // Read only after FinishProgram, when the message is complete.
    const std::string err = ReadWholeFile(dir + "/.stderr");
    std::istringstream in(err);
    std::vector<std::string> lines;
    // getline drops the newline at the end without adding an empty line: "a\n" gives one line,
    // "a\n\n" gives two, and empty output gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // An ASSERT, because lines[0] is used below and does not exist when nothing was printed.
    ASSERT_EQ(lines.size(), 1u) << err;
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest of the line.
    EXPECT_EQ(lines[0].rfind("intro: ", 0), 0u) << lines[0];
    for (const std::string& piece : c.said.pieces) EXPECT_NE(lines[0].find(piece), std::string::npos) << piece << " in: " << lines[0];
    EXPECT_EQ(ReadWholeFile(dir + "/.stdout"), "");
    // An exact match of five names: an output or a leftover temporary file makes a sixth and
    // fails, and so does a song that was removed or renamed.
    EXPECT_EQ(Names(), (std::set<std::string>{".", "..", ".stdout", ".stderr", c.song}));
    // The list of names can't show changed contents, so the bytes are compared too. EXPECT_TRUE
    // keeps a failure from printing the whole song, as EXPECT_EQ would.
    EXPECT_TRUE(ReadWholeFile(dir + "/" + c.song) == song) << "the song file was changed";
}

// Several rows sit just outside a limit: scale 0 and 9 around 1 to 8, height 255 under 256, frame
// 4294967296 one past 4294967295. The memory row is 4194304 * 1024 = 4294967296 bytes, one more
// than 32 bits can hold. GoogleTest needs the generated test names to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionRefusal,
    ::testing::Values(
        RefusalCase{"FlagGivenAValue", {"--headless=no", "--frames", "5"}, "--headless takes no value"},
        RefusalCase{"ValueThatIsAnOption", {"--headless", "--trace", "--wav", "x.wav"}, "--trace takes a file name, not the option --wav"},
        RefusalCase{"RepeatedOption", {"--headless", "--frames", "3", "--frames", "4"}, "--frames is given twice"},
        RefusalCase{"RepeatedFlag", {"--headless", "--headless", "--frames", "3"}, "--headless is given twice"},
        RefusalCase{"HeadlessAndFullscreen", {"--headless", "--fullscreen", "--frames", "3"}, "--headless and --fullscreen"},
        // The window's own options: a headless run or a recording has no window and no speaker.
        RefusalCase{"HeadlessAndVolume", {"--headless", "--volume", "50", "--frames", "3"}, "--headless and --volume"},
        RefusalCase{"RecordAndScale", {"--record", "x.mp4", "--scale", "2"}, "--record and --scale"},
        RefusalCase{"WindowSizeAndScale", {"--window-size", "640x496", "--scale", "2"}, "--window-size and --scale"},
        RefusalCase{"VolumeOver100", {"--volume", "101"}, {"--volume takes a number from 0 to 100", "(see --help)"}},
        // A refusal names the limit a number went past.
        RefusalCase{"FramesPastTheirLimit", {"--headless", "--frames", "99999999999999999999"}, "--frames takes a whole number up to 4294967295"},
        RefusalCase{"KeyPastTheLastFrame", {"--headless", "--key-at", "4294967296"}, "--key-at takes a frame number up to 4294967295"},
        RefusalCase{"ShiftPastTheClock", {"--headless", "--shift-at", "10000001"}, "--shift-at takes seconds up to 10000000, such as 2.5"},
        RefusalCase{"WindowSizeTooSmall", {"--window-size", "320x255"}, "--window-size takes a size WxH from 320x256"},
        RefusalCase{"WindowSizeTooWide", {"--window-size", "7681x1000"}, "--window-size takes"},
        RefusalCase{"WindowSizeWithoutHeight", {"--window-size", "640x"}, "--window-size takes"},
        RefusalCase{"ScaleZero", {"--scale", "0"}, "--scale takes 1 to 8"},
        RefusalCase{"ScaleNine", {"--scale", "9"}, "--scale takes 1 to 8"},
        RefusalCase{"MemoryOfFourGibibytes", {"--headless", "--memory-kb", "4194304"}, "--memory-kb takes"},
        RefusalCase{"ShiftAtInHexadecimal", {"--headless", "--shift-at", "0x10"}, "--shift-at takes"},
        RefusalCase{"ShiftAtWithAPlusSign", {"--headless", "--shift-at", "+5"}, "--shift-at takes"},
        RefusalCase{"ShiftAtWithAnExponent", {"--headless", "--shift-at", "1e3"}, "--shift-at takes"},
        RefusalCase{"RecordingAsAvi", {"--record", "r.avi", "--frames", "3"}, ".mp4, .mkv, .webm or .gif"},
        // A name with an ending has its file's own: a PNG named x.jpg or a WAV named out.mp3 would mislead.
        RefusalCase{"SnapshotAsJpeg", {"--headless", "--snapshot", "10=x.jpg", "--frames", "3"}, "--snapshot takes a file name ending in .png"},
        RefusalCase{"WavAsMp3", {"--headless", "--wav", "out.mp3", "--frames", "3"}, "--wav takes a file name ending in .wav"},
        // A value with a newline stays on the one line of its message.
        RefusalCase{"NewlineInAValue", {"--headless", "--right-shift-at", "--trace=a\nb"}, "not the option --trace=a\\nb"},
        RefusalCase{"WavAndDroOneFile", {"--headless", "--frames", "3", "--wav", "x", "--dro", "x"}, "--wav and --dro"},
        RefusalCase{"TraceOverTheSong", {"--headless", "--frames", "3", "--trace", "TARVOLE.MIV"}, "song file"},
        RefusalCase{"SnapshotOverTheSongByAnotherPath", {"--headless", "--snapshot", "3=./TARVOLE.MIV"}, "song file"},
        // The program finds its song whatever the case of its name: no output may take it.
        RefusalCase{"TraceOverASongInLowerCase", {"--headless", "--frames", "3", "--trace", "TARVOLE.MIV"}, "song file", "tarvole.miv"},
        RefusalCase{"WavOverTheSongInAnotherCase", {"--headless", "--frames", "3", "--wav", "Tarvole.miv"}, "song file"},
        RefusalCase{"UnknownOption", {"--headless", "--bogus"}, {"--bogus", "(see --help)"}},
        RefusalCase{"FpsThatIsNoNumber", {"--headless", "--fps", "fast"}, {"--fps", "(see --help)"}},
        RefusalCase{"FramesWithoutAValue", {"--headless", "--frames"}, {"--frames", "(see --help)"}},
        RefusalCase{"SnapshotWithoutAFile", {"--headless", "--snapshot", "12"}, {"--snapshot", "(see --help)"}},
        RefusalCase{"TimerSeedOver65535", {"--headless", "--timer-seed", "70000"}, {"--timer-seed", "(see --help)"}},
        RefusalCase{"UnknownFmCore", {"--headless", "--fm-core", "opl9"}, "--fm-core"},
        RefusalCase{"UnknownLock", {"--headless", "--locks-on", "nums"}, "--locks-on"},
        RefusalCase{"LockListEndingInAComma", {"--headless", "--locks-on", "num,"}, "--locks-on"},
        RefusalCase{"ScreensaverHeadless", {"--screensaver", "--headless"}, "--screensaver and --headless"},
        RefusalCase{"ScreensaverRecorded", {"--root", "--record", "x.mp4"}, "--root and --record"},
        RefusalCase{"ScreensaverOnTheKeyboardsLights", {"--window-id", "7", "--keyboard-lights"}, "--window-id and --keyboard-lights"},
        RefusalCase{"SoundWithoutTheScreensaver", {"--sound"}, {"--sound", "--screensaver"}},
        RefusalCase{"WindowIdZero", {"--window-id", "0"}, "--window-id takes an X window's id"},
        RefusalCase{"WindowIdThatIsNoNumber", {"--window-id", "0xfoo"}, "--window-id takes an X window's id"},
        RefusalCase{"TimeThatIsNoNumber", {"--headless", "--key-at-time", "soon"}, "--key-at-time"},
        RefusalCase{"NegativeFrame", {"--headless", "--right-shift-at", "-1"}, "--right-shift-at"},
        RefusalCase{"FrameMissing", {"--headless", "--shift-release-at"}, "--shift-release-at"},
        RefusalCase{"FileMissing", {"--headless", "--text-memory"}, "--text-memory"},
        RefusalCase{"RecordingAsAviOnTheHeadlessHost", {"--headless", "--record", "show.avi", "--frames", "10"}, ".mp4, .mkv, .webm or .gif"}),
    RowName());
}  // namespace
