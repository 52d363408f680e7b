// The song text tools: the tune compiles, and any song file prints as text
// that compiles back to the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/named_rows.h"
#include "support/launcher.h"

namespace {
// Drives the song printer and the song compiler as separate programs in a scratch folder.
// RoundTrip sends a song's bytes through both, by way of a text file, and returns what comes out
// for the caller to compare. The error cases build on the same fixture but hand a faulty text
// straight to the compiler.
struct SongText : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a program opens the file.
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string RoundTrip(const std::string& song) {
        Write("in.MIV", song);
        const ProgramRun print = RunProgram(SONG_PRINTER_BINARY, {"in.MIV"}, dir);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(print.exitCode, 0) << print.err;
        Write("printed.song", print.out);
        const ProgramRun compile = RunProgram(SONG_COMPILER_BINARY, {"printed.song", "out.MIV"}, dir);
        EXPECT_EQ(compile.exitCode, 0) << compile.err;
        return ReadWholeFile(dir + "/out.MIV");
    }
};

TEST_F(SongText, TheTunePrintsAndCompilesBackToItsSongFile) {
    const std::string song = ReadWholeFile(SONG_FILE);
    // That is 5911 bytes. Checked first, because the subtraction below would wrap round on a file
    // shorter than 151.
    ASSERT_GE(song.size(), 151u + 10 * 576);  // at least ten patterns
    EXPECT_EQ((song.size() - 151) % 576, 0u);
    EXPECT_EQ(RoundTrip(song), song);
}

TEST_F(SongText, AnySongFilePrintsAndCompilesBackToItsBytes) {
    // A fixed seed, so a failing song comes back on the next run.
    std::mt19937 random(1234);
    // No pattern, one, two with 77 bytes left over, and 22.
    for (size_t length : {size_t{151}, size_t{151 + 576}, size_t{151 + 2 * 576 + 77}, size_t{151 + 22 * 576}}) {
        std::string song(length, '\0');
        for (char& c : song) c = static_cast<char>(random());
        EXPECT_EQ(RoundTrip(song), song) << length;
    }
}

struct BadText {
    const char* name;
    const char* text;
    const char* message;
};
class SongTextErrors : public SongText, public ::testing::WithParamInterface<BadText> {};

TEST_P(SongTextErrors, NameTheLineAndWriteNothing) {
    Write("bad.song", GetParam().text);
    const ProgramRun run = RunProgram(SONG_COMPILER_BINARY, {"bad.song", "out.MIV"}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // The folder is new for each case, so an out.MIV could only come from this run.
    EXPECT_FALSE(std::ifstream(dir + "/out.MIV").good());
}

// Row65, Instrument9 and OrderOf36Entries go one past the limit in their message: 64, 8 and 35.
// Row65 also pins the file name and line number in front of the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, SongTextErrors,
    ::testing::Values(BadText{"Row65", "pattern 0\n  65 --- --- --- --- --- --- --- --- ---\n",
                              "bad.song:2: rows are numbered 1-64"},
                      BadText{"NoSuchNote", "pattern 0\n  01 H-4 --- --- --- --- --- --- --- ---\n", "not a note: H-4"},
                      BadText{"RowOfTwoCells", "pattern 0\n  01 C-4 ---\n", "a row has nine cells"},
                      BadText{"LevelTooLarge", "instrument 2\n  carrier level=64\n", "value too large for level"},
                      BadText{"Instrument9", "instrument 9\n", "instrument takes a channel 0-8"},
                      BadText{"OrderOf36Entries",
                              "order 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 "
                              "31 32 33 34 35 36\n",
                              "at most 35 entries"},
                      BadText{"CarrierOutsideAnInstrument", "carrier level=1\n", "carrier outside an instrument"},
                      BadText{"UnknownLine", "tempo 5\n", "unknown line: tempo"}),
    RowName());
}  // namespace
