// The ends of a run that used to lose files: each row sets up what the
// folder holds, runs the program, and checks the exit code, the one line (or
// none), the earlier files that must be as they were and the files made.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/output_checks.h"

namespace {
constexpr int HangMs = 30000;

enum class Before {
    Nothing,
    FileSizeLimit,      // ulimit -f 100, as a shell would set it
    PipeWithoutReader,  // o.wav is a FIFO nobody reads
    PipeNeverRead,      // o.wav is a FIFO whose reader never reads
    PipeReadLate,       // o.wav is a FIFO read only after three seconds
    FolderInTheWay,     // out.mp4 is a folder
    Killed,             // SIGKILL once the run is under way
    SpoolWatched,       // the run's unnamed files looked at while it runs, then SIGINT
};

struct OutputEndCase {
    const char* name;
    Before before;
    std::vector<std::string> args;   // after --headless
    int code;
    std::vector<std::string> said;   // what the one line holds; empty: no line at all
    std::vector<std::string> kept;   // earlier files, as they were
    std::vector<std::string> made = {};
    int interrupts = 0;              // SIGINTs, a second apart, once the run is under way
};

const std::string Name255 = std::string(251, 'w') + ".wav";
const std::string Name243 = std::string(243, 't');
const std::string Picture255 = std::string(251, 'p') + ".png";

// The program's unnamed files outside `folder`: scratch kept where the output is not.
std::vector<std::string> UnnamedElsewhere(int pid, const std::string& folder) {
    std::vector<std::string> found;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = opendir(fds.c_str())) {
        while (const dirent* fd = readdir(d)) {
            char link[4096];
            const ssize_t n = readlink((fds + "/" + fd->d_name).c_str(), link, sizeof link - 1);
            if (n <= 0) continue;
            link[n] = '\0';
            if (std::strstr(link, " (deleted)") != nullptr && std::strncmp(link, folder.c_str(), folder.size()) != 0) found.push_back(link);
        }
        closedir(d);
    }
    return found;
}

class OutputEnd : public ::testing::TestWithParam<OutputEndCase> {
protected:
    ScratchDirectory scratch;
    std::string dir = scratch.path;
};

TEST_P(OutputEnd, EndsWithItsCodeAndLosesNoFile) {
    const OutputEndCase& c = GetParam();
    CopyFile(SONG_FILE, dir + "/TARVOLE.MIV");
    for (const std::string& file : c.kept) {
        FILE* f = std::fopen((dir + "/" + file).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "earlier %s\n", file.c_str());
        std::fclose(f);
    }
    const std::string fifo = dir + "/o.wav";
    int reader = -1;
    if (c.before == Before::PipeWithoutReader || c.before == Before::PipeNeverRead || c.before == Before::PipeReadLate) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        if (c.before != Before::PipeWithoutReader) reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (c.before == Before::FolderInTheWay) {
        ASSERT_EQ(mkdir((dir + "/out.mp4").c_str(), 0755), 0);
    }

    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string program = INTRO_BINARY;
    if (c.before == Before::FileSizeLimit) {
        args.insert(args.begin(), {"-c", "ulimit -f 100 && exec \"$0\" \"$@\"", INTRO_BINARY});
        program = "/bin/sh";
    }
    const int pid = StartProgram(program, args, dir);
    std::thread lateReader;
    if (c.before == Before::PipeReadLate)
        lateReader = std::thread([reader] {
            sleep(3);
            fcntl(reader, F_SETFL, 0);
            char buffer[65536];
            while (read(reader, buffer, sizeof buffer) > 0) {
            }
        });
    if (c.before == Before::Killed || c.before == Before::SpoolWatched) {
        ASSERT_TRUE(WaitForLiveTrace(dir, "t.txt", "frame 100 ", HangMs)) << ReadWholeFile(dir + "/.stderr");
        if (c.before == Before::SpoolWatched) {
            char* real = realpath(dir.c_str(), nullptr);
            EXPECT_EQ(UnnamedElsewhere(pid, std::string(real) + "/"), std::vector<std::string>{});
            std::free(real);
        }
        kill(pid, c.before == Before::Killed ? SIGKILL : SIGINT);
    }
    for (int i = 0; i < c.interrupts; ++i) {
        sleep(1);
        kill(pid, SIGINT);
    }
    const int code = FinishProgram(pid, HangMs);
    if (lateReader.joinable()) lateReader.join();
    if (reader >= 0) close(reader);

    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(code, c.code) << err;
    const auto lines = Lines(err);
    if (c.said.empty()) {
        EXPECT_EQ(lines.size(), 0u) << err;
    } else {
        ASSERT_EQ(lines.size(), 1u) << err;
        for (const std::string& s : c.said) EXPECT_NE(lines[0].find(s), std::string::npos) << lines[0];
    }
    for (const std::string& file : c.kept) EXPECT_TRUE(ReadWholeFile(dir + "/" + file) == "earlier " + file + "\n") << file << " was replaced";
    for (const std::string& file : c.made) EXPECT_NE(ReadWholeFile(dir + "/" + file), "") << file;
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutputEnd,
    ::testing::Values(
        OutputEndCase{"FileSizeLimit", Before::FileSizeLimit, {"--frames", "700", "--wav", "o.wav"}, 1, {"o.wav", "File too large"}, {"o.wav"}},
        OutputEndCase{"PipeWithoutAReader", Before::PipeWithoutReader, {"--frames", "50", "--wav", "o.wav"}, 1, {"o.wav"}, {}},
        // The WAV's last bytes wait for a reader that never reads: a second Ctrl+C cuts the finish
        // short; the trace, whole before the WAV was finished, has its name.
        OutputEndCase{"SecondSignalCutsAStuckFinish", Before::PipeNeverRead, {"--frames", "50", "--wav", "o.wav", "--trace", "t.txt"}, 130, {},
                      {}, {"t.txt"}, 2},
        // One signal while the finish waits: the finish goes on, and the code is the signal's.
        OutputEndCase{"SignalDuringTheFinishAfterFrames", Before::PipeReadLate, {"--frames", "50", "--wav", "o.wav", "--trace", "t.txt"}, 130, {},
                      {}, {"t.txt"}, 1},
        OutputEndCase{"NamesOf243And255Bytes", Before::Nothing,
                      {"--frames", "20", "--wav", Name255, "--trace", Name243, "--snapshot", "10=" + Picture255}, 0, {"wrote", Picture255}, {},
                      {Name255, Name243, Picture255}},
        OutputEndCase{"KilledLeavesNoScratch", Before::Killed, {"--frames", "100000", "--wav", "s.wav", "--dro", "s.dro", "--trace", "t.txt"}, 137,
                      {}, {"s.wav", "s.dro"}},
        OutputEndCase{"DroSpoolsBesideItself", Before::SpoolWatched, {"--frames", "100000", "--dro", "s.dro", "--trace", "t.txt"}, 130, {}, {},
                      {"s.dro", "t.txt"}},
        OutputEndCase{"NewlineInAName", Before::Nothing, {"--frames", "5", "--wav", "no\ndir/x.wav"}, 1, {"no\\ndir/x.wav"}, {}},
        OutputEndCase{"RecordingOverAFolder", Before::FolderInTheWay, {"--record", "out.mp4", "--frames", "700", "--trace", "t.txt"}, 1,
                      {"out.mp4", "Is a directory"}, {"t.txt"}},
        OutputEndCase{"FolderMissingForAPicture", Before::Nothing,
                      {"--frames", "200", "--wav", "o.wav", "--trace", "t.txt", "--snapshot", "100=nodir/x.png"}, 1, {"nodir/x.png"}, {"o.wav", "t.txt"}},
        // Each output stands alone: a picture never made fails the run, and the other files are named.
        OutputEndCase{"MissingPictureDropsOnlyItself", Before::Nothing,
                      {"--frames", "50", "--wav", "o.wav", "--trace", "t.txt", "--snapshot", "99999=x.png"}, 1, {"99999", "x.png"}, {},
                      {"o.wav", "t.txt"}},
        OutputEndCase{"EndingInCapitals", Before::Nothing, {"--record", "show.MP4", "--frames", "5"}, 0, {"wrote show.MP4"}, {}, {"show.MP4"}}),
    RowName());
}  // namespace
