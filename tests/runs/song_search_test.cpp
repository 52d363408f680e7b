// The song file as the build tree's program finds it: the current folder's
// TARVOLE.MIV, in any case, only when it is a regular file it can read;
// anything else ends the show at once (exit 0) with one line that names the
// folder looked in, what stood there, and the folder to run the program from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/output_checks.h"
#include "support/scratch.h"

namespace {
enum class Entry { None, Directory, Pipe, DeviceLink, OneByte, Song };

struct SearchCase {
    const char* name;
    Entry entry;
    const char* entryName;           // the name it has in the current folder
    std::vector<std::string> extra;  // options besides the run's own
    int opened;                      // the program's open as the trace has it: 0, or the old system's code
    const char* says;                // the one line's words after "intro: " (DIR the current folder, BUILD the program's), or "" for none
    bool sound;                      // the WAV holds the tune (the real song played)
};

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

std::string Filled(std::string text, const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// The loudest sample of a whole WAV (its data after the 44-byte header).
int Peak(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    int peak = 0;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
        peak = std::max(peak, std::abs(static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8)));
    return peak;
}

class SongSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SongSearch, PlaysOnlyAFileItCanReadAndSaysWhereItLooked) {
    const SearchCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string entry = scratch.path + "/" + c.entryName;
    switch (c.entry) {
        case Entry::None: break;
        case Entry::Directory: ASSERT_EQ(mkdir(entry.c_str(), 0755), 0); break;
        case Entry::Pipe: ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0); break;
        case Entry::DeviceLink: ASSERT_EQ(symlink("/dev/zero", entry.c_str()), 0); break;
        case Entry::OneByte: std::ofstream(entry) << 'x'; break;
        case Entry::Song: CopyFile(SONG_FILE, entry); break;
    }
    std::vector<std::string> args = {"--frames", "70", "--trace", "t.tr", "--wav", "w.wav"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = RunProgram(INTRO_BINARY, args, scratch.path);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::string> opens = TraceLines(scratch.path + "/t.tr", "open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_TRUE(opens[0].ends_with(" TARVOLE.MIV " + std::to_string(c.opened))) << opens[0];

    const std::string build = RealPath(std::string(INTRO_BINARY).substr(0, std::string(INTRO_BINARY).rfind('/')));
    const std::vector<std::string> said = Lines(run.err);
    if (*c.says == '\0') {
        EXPECT_EQ(said, std::vector<std::string>{});
    } else {
        ASSERT_EQ(said.size(), 1u) << run.err;
        EXPECT_EQ(said[0], "intro: " + Filled(Filled(c.says, "DIR", RealPath(scratch.path)), "BUILD", build));
    }

    ASSERT_TRUE(WavIsWhole(scratch.path + "/w.wav"));
    EXPECT_EQ(Peak(scratch.path + "/w.wav") > 0, c.sound);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SongSearch,
    ::testing::Values(
        SearchCase{"NoSong", Entry::None, "", {}, 2,
                   "cannot open TARVOLE.MIV (no such file in DIR), so the show ended at once; run it from BUILD, which has the song", false},
        SearchCase{"ADirectory", Entry::Directory, "TARVOLE.MIV", {}, 5,
                   "cannot open TARVOLE.MIV (a directory in DIR), so the show ended at once; run it from BUILD, which has the song", false},
        SearchCase{"APipe", Entry::Pipe, "tarvole.miv", {}, 5,
                   "cannot open TARVOLE.MIV (a pipe in DIR), so the show ended at once; run it from BUILD, which has the song", false},
        SearchCase{"ALinkToADevice", Entry::DeviceLink, "TARVOLE.MIV", {}, 5,
                   "cannot open TARVOLE.MIV (a device in DIR), so the show ended at once; run it from BUILD, which has the song", false},
        // A file it can read is the song, whatever it holds: a 1-byte one gives a silent show, and no word.
        SearchCase{"AOneByteFile", Entry::OneByte, "tarvole.miv", {}, 0, "", false},
        SearchCase{"TheSongInAnyCase", Entry::Song, "Tarvole.Miv", {}, 0, "", true},
        SearchCase{"InstalledSongOnlyInTheBuildTree", Entry::Song, "TARVOLE.MIV", {"--installed-song"}, 3,
                   "cannot open TARVOLE.MIV (--installed-song, and this program is not installed: it has no data folder), "
                   "so the show ended at once", false}),
    RowName());
}  // namespace
