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
    FolderRemoved,      // the folder sub/ removed once the run is under way, then SIGINT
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
    std::vector<std::string> wrote = {};  // the names the run says it wrote
};

// The names of "NAME: wrote NAME" lines (without a recording's frames and length).
std::vector<std::string> WrittenNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        std::string name = line.substr(line.find(": wrote ") + 8);
        if (const size_t length = name.find(" ("); length != std::string::npos) name.resize(length);
        names.push_back(name.substr(name.rfind('/') + 1));
    }
    return names;
}

bool ExistsIn(const std::string& dir, const std::string& name) {
    struct stat info;
    return stat((dir + "/" + name).c_str(), &info) == 0 && info.st_size > 0;
}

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
    if (c.before == Before::FolderRemoved) {
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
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
    if (c.before == Before::Killed || c.before == Before::SpoolWatched || c.before == Before::FolderRemoved) {
        ASSERT_TRUE(WaitForLiveTrace(dir, "t.txt", "frame 100 ", HangMs)) << ReadWholeFile(dir + "/.stderr");
        // The WAV's unnamed file leaves the folder empty: it can go.
        if (c.before == Before::FolderRemoved) {
            ASSERT_EQ(rmdir((dir + "/sub").c_str()), 0);
        }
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
    // Every "wrote NAME" names a file that is there; the rest is the one line, or none.
    std::vector<std::string> lines, wrote;
    for (const std::string& line : Lines(err)) (line.find(": wrote ") != std::string::npos ? wrote : lines).push_back(line);
    EXPECT_EQ(WrittenNames(wrote), c.wrote) << err;
    for (const std::string& name : c.wrote) EXPECT_TRUE(ExistsIn(dir, name)) << "said \"wrote " << name << "\" of a file that is not there";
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
                      {"--frames", "20", "--wav", Name255, "--trace", Name243, "--snapshot", "10=" + Picture255}, 0, {}, {},
                      {Name255, Name243, Picture255}, 0, {Picture255}},
        OutputEndCase{"KilledLeavesNoScratch", Before::Killed, {"--frames", "100000", "--wav", "s.wav", "--dro", "s.dro", "--trace", "t.txt"}, 137,
                      {}, {"s.wav", "s.dro"}},
        OutputEndCase{"DroSpoolsBesideItself", Before::SpoolWatched, {"--frames", "100000", "--dro", "s.dro", "--trace", "t.txt"}, 130, {}, {},
                      {"s.dro", "t.txt"}},
        // The WAV cannot be named at the end: one line for it, and the trace is named.
        OutputEndCase{"RenameFailingAtTheEnd", Before::FolderRemoved, {"--frames", "100000", "--wav", "sub/o.wav", "--trace", "t.txt"}, 130,
                      {"sub/o.wav", "No such file or directory"}, {}, {"t.txt"}},
        OutputEndCase{"NewlineInAName", Before::Nothing, {"--frames", "5", "--wav", "no\ndir/x.wav"}, 1, {"no\\ndir/x.wav"}, {}},
        OutputEndCase{"RecordingOverAFolder", Before::FolderInTheWay, {"--record", "out.mp4", "--frames", "700", "--trace", "t.txt"}, 1,
                      {"out.mp4", "Is a directory"}, {"t.txt"}},
        OutputEndCase{"FolderMissingForAPicture", Before::Nothing,
                      {"--frames", "200", "--wav", "o.wav", "--trace", "t.txt", "--snapshot", "100=nodir/x.png"}, 1, {"nodir/x.png"}, {"o.wav", "t.txt"}},
        // Each output stands alone: a picture never made fails the run, and the other files are named.
        OutputEndCase{"MissingPictureDropsOnlyItself", Before::Nothing,
                      {"--frames", "50", "--wav", "o.wav", "--trace", "t.txt", "--snapshot", "10=a.png", "--snapshot", "99999=x.png"}, 1,
                      {"99999", "x.png"}, {}, {"o.wav", "t.txt", "a.png"}, 0, {"a.png"}},
        // A run that fails on the way says its cause alone; the picture it had made is named, and said.
        OutputEndCase{"FileSizeLimitAfterAPicture", Before::FileSizeLimit, {"--frames", "700", "--wav", "o.wav", "--snapshot", "10=a.png"}, 1,
                      {"o.wav", "File too large"}, {"o.wav"}, {"a.png"}, 0, {"a.png"}},
        OutputEndCase{"FullDeviceAfterAPicture", Before::Nothing,
                      {"--frames", "200", "--wav", "/dev/full", "--snapshot", "5=a.png", "--snapshot", "150=b.png"}, 1,
                      {"/dev/full", "No space left on device"}, {}, {"a.png"}, 0, {"a.png"}},
        OutputEndCase{"EndingInCapitals", Before::Nothing, {"--record", "show.MP4", "--frames", "5"}, 0, {}, {}, {"show.MP4"}, 0, {"show.MP4"}}),
    RowName());

// --- Names mean what the user meant -------------------------------------------

enum class Form { Wav, Trace, Picture };
enum class Where {
    PrivateLinkToStandardOutput,  // so -> /proc/self/fd/1, standard output a file
    DescriptorOne,                // /dev/fd/1, standard output a file
    LinkToAFileElsewhere,         // lk -> other/real
    AnotherUsersLinkInAStickyFolder,  // tmp/lk (1777) -> other/real, the link another user's; run as nobody
};
struct NameCase {
    std::string name;
    Form form;
    Where where;
};

std::vector<NameCase> NameCases() {
    std::vector<NameCase> rows;
    const std::pair<Form, const char*> forms[] = {{Form::Wav, "Wav"}, {Form::Trace, "Trace"}, {Form::Picture, "Picture"}};
    const std::pair<Where, const char*> places[] = {{Where::PrivateLinkToStandardOutput, "ThroughAPrivateLinkToStandardOutput"},
                                                    {Where::DescriptorOne, "ThroughDescriptorOne"},
                                                    {Where::LinkToAFileElsewhere, "ThroughALinkToAFileElsewhere"},
                                                    {Where::AnotherUsersLinkInAStickyFolder, "RefusedThroughAnotherUsersLink"}};
    for (const auto& [form, formName] : forms)
        for (const auto& [where, whereName] : places) rows.push_back({std::string(formName) + whereName, form, where});
    return rows;
}

class OutputName : public ::testing::TestWithParam<NameCase> {
protected:
    ScratchDirectory scratch;
    std::string dir = scratch.path;
};

bool IsSymlink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

::testing::AssertionResult IsWhole(Form form, const std::string& path) {
    if (form == Form::Wav) return WavIsWhole(path);
    if (form == Form::Trace) return TraceIsWhole(path);
    const std::string png = ReadWholeFile(path);
    if (png.size() > 8 && png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " is not a PNG";
}

TEST_P(OutputName, IsWrittenWhereItLeads) {
    const NameCase& c = GetParam();
    const bool refused = c.where == Where::AnotherUsersLinkInAStickyFolder;
    if (refused && geteuid() != 0) GTEST_SKIP() << "another user's link and a run as nobody take root";
    CopyFile(SONG_FILE, dir + "/TARVOLE.MIV");
    chmod((dir + "/TARVOLE.MIV").c_str(), 0644);
    chmod(dir.c_str(), 0755);
    ASSERT_EQ(mkdir((dir + "/other").c_str(), 0755), 0);
    const char* ending = c.form == Form::Wav ? ".wav" : c.form == Form::Trace ? ".txt" : ".png";
    const std::string real = dir + "/other/real" + ending;
    std::FILE* f = std::fopen(real.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("earlier", f);
    std::fclose(f);
    std::string name, link;
    switch (c.where) {
        case Where::PrivateLinkToStandardOutput:
            name = link = "so";
            ASSERT_EQ(symlink("/proc/self/fd/1", (dir + "/so").c_str()), 0);
            break;
        case Where::DescriptorOne: name = "/dev/fd/1"; break;
        case Where::LinkToAFileElsewhere:
            name = link = std::string("lk") + ending;
            ASSERT_EQ(symlink(("other/real" + std::string(ending)).c_str(), (dir + "/" + name).c_str()), 0);
            break;
        case Where::AnotherUsersLinkInAStickyFolder:
            ASSERT_EQ(mkdir((dir + "/tmp").c_str(), 0777), 0);
            ASSERT_EQ(chmod((dir + "/tmp").c_str(), 01777), 0);
            name = link = std::string("tmp/lk") + ending;
            ASSERT_EQ(symlink(real.c_str(), (dir + "/" + name).c_str()), 0);
            ASSERT_EQ(lchown((dir + "/" + name).c_str(), 4242, 4242), 0);
            break;
    }
    std::vector<std::string> args = {"--headless", "--frames", "20"};
    if (c.form == Form::Wav) args.insert(args.end(), {"--wav", name});
    if (c.form == Form::Trace) args.insert(args.end(), {"--trace", name});
    if (c.form == Form::Picture) args.insert(args.end(), {"--snapshot", "10=" + name});
    std::string program = INTRO_BINARY;
    if (refused) {
        args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", INTRO_BINARY});
        program = "/usr/bin/setpriv";
    }
    const int code = FinishProgram(StartProgram(program, args, dir), HangMs);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    const auto lines = Lines(err);
    if (refused) {
        EXPECT_EQ(code, 1) << err;
        ASSERT_EQ(lines.size(), 1u) << err;
        EXPECT_NE(lines[0].find("another user"), std::string::npos) << lines[0];
        EXPECT_EQ(ReadWholeFile(real), "earlier");
    } else {
        EXPECT_EQ(code, 0) << err;
        const bool toStandardOutput = c.where != Where::LinkToAFileElsewhere;
        EXPECT_TRUE(IsWhole(c.form, toStandardOutput ? dir + "/.stdout" : real));
        if (toStandardOutput) {
            EXPECT_EQ(ReadWholeFile(real), "earlier");
        }
        // A picture says so, naming the file as it was given (never /proc/PID/fd/1); nothing else is said.
        EXPECT_EQ(lines, c.form == Form::Picture ? std::vector<std::string>{"intro: wrote " + name} : std::vector<std::string>{}) << err;
    }
    if (!link.empty()) {
        EXPECT_TRUE(IsSymlink(dir + "/" + link)) << link << " is no longer a link";
    }
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
    EXPECT_EQ(PartFiles(dir + "/other"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Links, OutputName, ::testing::ValuesIn(NameCases()), RowName());

// --- The song is never an output ----------------------------------------------

struct SongCase {
    const char* name;
    bool installed;        // the song in the data folder of an installed tree, none in the current folder
    const char* option;
    const char* output;    // relative to the current folder, or (installed) to the data folder when it starts with @
    const char* link = ""; // a link of this name to the song, made first
};
class SongProtected : public ::testing::TestWithParam<SongCase> {
protected:
    ScratchDirectory scratch;
    std::string dir = scratch.path;
};

TEST_P(SongProtected, AtTheStartWithCodeTwo) {
    const SongCase& c = GetParam();
    std::string program = INTRO_BINARY, song = dir + "/TARVOLE.MIV", run = dir;
    if (c.installed) {
        // As `cmake --install` lays it out: the program finds its data folder from its own place.
        for (const char* folder : {"/games", "/share", "/share/games", "/share/games/korvel", "/run"}) mkdir((dir + folder).c_str(), 0755);
        program = dir + "/games/korvel";
        CopyFile(INTRO_BINARY, program);
        chmod(program.c_str(), 0755);
        song = dir + "/share/games/korvel/TARVOLE.MIV";
        run = dir + "/run";
    }
    CopyFile(SONG_FILE, song);
    const std::string before = ReadWholeFile(song);
    std::string output = c.output;
    if (output[0] == '@') output = dir + "/share/games/korvel/" + output.substr(1);
    if (*c.link != '\0') {
        ASSERT_EQ(symlink(song.c_str(), (run + "/" + c.link).c_str()), 0);
    }
    const int code = FinishProgram(StartProgram(program, {"--headless", "--frames", "10", c.option, output}, run), HangMs);
    const std::string err = ReadWholeFile(run + "/.stderr");
    EXPECT_EQ(code, 2) << err;
    const auto lines = Lines(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_NE(lines[0].find("is the song file"), std::string::npos) << lines[0];
    EXPECT_TRUE(ReadWholeFile(song) == before) << "the song was overwritten";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SongProtected,
    ::testing::Values(SongCase{"TheCurrentFolders", false, "--trace", "TARVOLE.MIV"},
                      SongCase{"TheCurrentFoldersInAnotherCase", false, "--text-memory", "tarvole.miv"},
                      SongCase{"TheCurrentFoldersThroughALink", false, "--trace", "song.lnk", "song.lnk"},
                      SongCase{"TheDataFolders", true, "--trace", "@TARVOLE.MIV"},
                      SongCase{"TheDataFoldersInAnotherCase", true, "--text-memory", "@Tarvole.Miv"},
                      SongCase{"TheDataFoldersThroughALink", true, "--trace", "song.lnk", "song.lnk"}),
    RowName());
}  // namespace
