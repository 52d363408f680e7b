// Every way a headless run ends, and the files it leaves: the exit code the
// README gives for that end, and a WAV, a DRO capture and a trace that are
// whole, with nothing left under a temporary name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/output_checks.h"

namespace {
// A run that should end in seconds; far past that it is taken to hang.
constexpr int HangMs = 60000;

std::string Probe(const std::string& file, const std::string& what) {
    const std::string command = "ffprobe -v error " + what + " -of csv=p=0 '" + file + "' 2>/dev/null";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[256];
    while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    if (p != nullptr) pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

uint64_t VideoFrames(const std::string& file) {
    const std::string n = Probe(file, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames");
    return n.empty() ? 0 : std::stoull(n);
}

struct ScratchRun : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    int pid = -1;
    void TearDown() override {
        if (pid > 0) FinishProgram(pid, 0);
    }
    void WithSong(const std::string& name = "TARVOLE.MIV") { CopyFile(SONG_FILE, dir + "/" + name); }
    int Run(const std::vector<std::string>& args, const StartWith& how = {}) {
        pid = StartProgram(INTRO_BINARY, args, dir, how);
        const int code = FinishProgram(pid, HangMs);
        pid = -1;
        return code;
    }
    std::string Err() { return ReadWholeFile(dir + "/.stderr"); }
    std::string Out() { return ReadWholeFile(dir + "/.stdout"); }
};

// --- The ends ---------------------------------------------------------------

enum class Encoder { None, Real };

struct EndCase {
    const char* name;
    std::vector<std::string> args;   // besides --headless and the three files
    int signal = 0;                  // sent once the live trace holds `progress`
    const char* progress = "";
    bool toGroup = false;            // to the whole process group, as Ctrl+C on a terminal
    Encoder encoder = Encoder::None;
    int code = 0;
    size_t complaints = 0;           // lines on stderr (a run with no end says it runs until Ctrl+C)
    bool outputReaderGone = false;   // standard output a pipe nobody reads any more (`| head` done)
};
// Tests are listed by the row's name.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class RunEnd : public ScratchRun, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEnd, ExitsWithItsCodeAndLeavesWholeFiles) {
    const EndCase& c = GetParam();
    WithSong();
    StartWith how;
    how.outputReaderGone = c.outputReaderGone;
    std::vector<std::string> args = {"--headless", "--wav", "show.wav", "--dro", "show.dro", "--trace", "trace.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    pid = StartProgram(INTRO_BINARY, args, dir, how);
    if (c.signal != 0) {
        ASSERT_TRUE(WaitForLiveTrace(dir, "trace.txt", c.progress, HangMs)) << Err();
        kill(c.toGroup ? -pid : pid, c.signal);
    }
    const int code = FinishProgram(pid, HangMs);
    pid = -1;
    EXPECT_EQ(code, c.code) << Err();
    EXPECT_EQ(Lines(Err()).size(), c.complaints) << Err();
    if (c.code == 1 && c.encoder == Encoder::None) {
        // Refused at the start: nothing ran, and none of its files has a name.
        struct stat info;
        for (const char* file : {"/show.wav", "/show.dro", "/trace.txt"}) EXPECT_NE(stat((dir + file).c_str(), &info), 0) << file;
        EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
        return;
    }
    if (c.code == 1) {
        // The encoder failed: the video is not named, and every other file stands on its own, whole.
        struct stat info;
        EXPECT_NE(stat((dir + "/show.mkv").c_str(), &info), 0);
    }

    uint64_t samples = 0, ms = 0;
    EXPECT_TRUE(WavIsWhole(dir + "/show.wav", &samples));
    EXPECT_TRUE(DroIsWhole(dir + "/show.dro", &ms));
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
    // Both cover the whole run: the audio is the capture's length, give or take a
    // video frame (1/70 s) and the capture's rounding to whole milliseconds.
    EXPECT_NEAR(static_cast<double>(samples) * 1000 / 49716, static_cast<double>(ms), 1000.0 / 70 + 2);
    EXPECT_GT(ms, 0u);
    if (c.encoder == Encoder::Real) {
        EXPECT_GT(VideoFrames(dir + "/show.mkv"), 0u);
    }
}

const EndCase EndCases[] = {
    {"ShowExit", {"--key-at", "10", "--shift-at", "1"}},
    {"FramesCounted", {"--frames", "200"}},
    {"SigintInTheRoll", {"--frames", "100000"}, SIGINT, "frame 300 ", false, Encoder::None, 130},
    {"SigtermInTheRoll", {"--frames", "100000"}, SIGTERM, "frame 300 ", false, Encoder::None, 143},
    {"SighupInTheRoll", {"--frames", "100000"}, SIGHUP, "frame 300 ", false, Encoder::None, 129},
    // The closing without Shift runs for ever, on virtual time as fast as it goes.
    {"SigintInTheClosing", {"--key-at", "10"}, SIGINT, " text\n", false, Encoder::None, 130, 1},
    {"SigtermInTheClosing", {"--key-at", "10"}, SIGTERM, " text\n", false, Encoder::None, 143, 1},
    {"SighupInTheClosing", {"--key-at", "10"}, SIGHUP, " text\n", false, Encoder::None, 129, 1},
    {"SnapshotCannotBeWritten", {"--frames", "200", "--snapshot", "100=missing/x.png"}, 0, "", false, Encoder::None, 1, 1},
    {"LastSnapshotCannotBeWritten", {"--frames", "200", "--snapshot", "last=missing/x.png"}, 0, "", false, Encoder::None, 1, 1},
    {"TextMemoryCannotBeWritten", {"--key-at", "10", "--shift-at", "1", "--text-memory", "missing/x.bin"}, 0, "", false,
     Encoder::None, 1, 1},
    // The text screen goes to standard output at the finish, before the files are done.
    {"ShowExitToAGoneReader", {"--key-at", "10", "--shift-at", "1"}, 0, "", false, Encoder::None, 0, 0, true},
    // The one line names the video that was finished.
    {"CtrlCWhileRecording", {"--record", "show.mkv", "--frames", "100000"}, SIGINT, "frame 100 ", true, Encoder::Real, 130, 1},
};

INSTANTIATE_TEST_SUITE_P(Ends, RunEnd, ::testing::ValuesIn(EndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// --- Signals and the finish ---------------------------------------------------

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Every "NAME: wrote PATH" names a file that is there.
void ExpectWrittenFilesThere(const std::string& dir, const std::string& err) {
    for (const std::string& line : Lines(err)) {
        const size_t at = line.find(": wrote ");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 8);
        if (const size_t length = name.find(" ("); length != std::string::npos) name.resize(length);
        EXPECT_TRUE(Exists(name[0] == '/' ? name : dir + "/" + name)) << "said \"" << line << "\" of a file that is not there";
    }
}

struct OneSignalCase {
    const char* name;
    std::vector<std::string> args;
};
class OneSignal : public ScratchRun, public ::testing::WithParamInterface<OneSignalCase> {};

// One Ctrl+C lets the finish complete: the video and the WAV are named, and
// the code is the signal's (signals at other moments: recording_test.cpp).
TEST_P(OneSignal, LetsTheFinishComplete) {
    const OneSignalCase& c = GetParam();
    WithSong();
    std::vector<std::string> args = {"--headless", "--record", "o.mp4", "--record-size", "320x240", "--wav", "o.wav", "--trace", "t.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    pid = StartProgram(INTRO_BINARY, args, dir);
    ASSERT_TRUE(WaitForLiveTrace(dir, "t.txt", "frame 100 ", HangMs)) << Err();
    kill(-pid, SIGINT);
    const int code = FinishProgram(pid, HangMs);
    pid = -1;
    EXPECT_EQ(code, 130) << Err();
    const auto lines = Lines(Err());
    ASSERT_EQ(lines.size(), 1u) << Err();
    EXPECT_EQ(lines[0].rfind("intro: wrote o.mp4 (", 0), 0u) << lines[0];
    EXPECT_EQ(ReadWholeFile(dir + "/o.mp4").substr(4, 4), "ftyp") << "the finished video was not named";
    EXPECT_TRUE(WavIsWhole(dir + "/o.wav"));
    EXPECT_TRUE(TraceIsWhole(dir + "/t.txt"));
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Moments, OneSignal, ::testing::Values(OneSignalCase{"MidRoll", {"--frames", "100000"}}), RowName());

enum class Blow { Kill, User1, SecondInterrupt };
struct CutCase {
    const char* name;
    Blow blow;
    int code;
};
class CutShort : public ScratchRun, public ::testing::WithParamInterface<CutCase> {};

// A signal that ends the run at once, or cuts its finish short, leaves no
// scratch name, and says "wrote" only of files that are there: what was whole
// is named, the rest is not.
TEST_P(CutShort, LeavesNoScratchAndNamesOnlyWhatIsWhole) {
    const CutCase& c = GetParam();
    WithSong();
    pid = StartProgram(INTRO_BINARY, {"--headless", "--snapshot", "10=x.png", "--wav", "o.wav", "--record", "o.mp4", "--trace", "t.txt",
                                      "--frames", "100000"},
                       dir);
    ASSERT_TRUE(WaitForLiveTrace(dir, "t.txt", "frame 100 ", HangMs)) << Err();
    switch (c.blow) {
        case Blow::Kill: kill(pid, SIGKILL); break;
        case Blow::User1: kill(pid, SIGUSR1); break;
        case Blow::SecondInterrupt:
            kill(pid, SIGINT);
            // Two sent at once would be taken as one.
            usleep(50000);
            kill(pid, SIGINT);
            break;
    }
    const int code = FinishProgram(pid, HangMs);
    pid = -1;
    EXPECT_EQ(code, c.code) << Err();
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
    ExpectWrittenFilesThere(dir, Err());
    if (c.blow == Blow::SecondInterrupt) {
        // The second may come after the video was finished: then it is whole.
        if (Exists(dir + "/o.mp4")) {
            EXPECT_EQ(ReadWholeFile(dir + "/o.mp4").substr(4, 4), "ftyp");
        }
        EXPECT_TRUE(Exists(dir + "/x.png")) << "the picture was whole, and not named";
    } else {
        EXPECT_FALSE(Exists(dir + "/o.mp4")) << "a video never finished was named";
        for (const char* file : {"/x.png", "/o.wav", "/t.txt"}) EXPECT_FALSE(Exists(dir + file)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CutShort,
                         ::testing::Values(CutCase{"KillAfterAPicture", Blow::Kill, 137},
                                           CutCase{"User1AfterAPicture", Blow::User1, 138},
                                           CutCase{"SecondInterruptAfterAPicture", Blow::SecondInterrupt, 130}),
                         RowName());

// --- Faults, each in one line ------------------------------------------------

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> said;   // what the one line holds
    const char* notWritten = "";     // a file the run must not leave
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
class OneLineFailure : public ScratchRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OneLineFailure, ExitsOneWithALineThatSaysWhy) {
    WithSong();
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(Run(args), 1);
    const auto lines = Lines(Err());
    ASSERT_EQ(lines.size(), 1u) << Err();
    for (const std::string& s : GetParam().said) EXPECT_NE(lines[0].find(s), std::string::npos) << lines[0];
    EXPECT_EQ(Out(), "");
    if (*GetParam().notWritten != '\0') {
        struct stat info;
        EXPECT_NE(stat((dir + "/" + GetParam().notWritten).c_str(), &info), 0);
    }
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OneLineFailure,
    ::testing::Values(
        FailureCase{"TraceOnAFullDevice", {"--frames", "300", "--trace", "/dev/full"}, {"/dev/full", "No space left on device"}},
        FailureCase{"WavOnAFullDevice", {"--frames", "50", "--wav", "/dev/full"}, {"/dev/full", "No space left on device"}},
        FailureCase{"DroOnAFullDevice", {"--frames", "50", "--dro", "/dev/full"}, {"/dev/full", "No space left on device"}},
        FailureCase{"SnapshotOfAFrameNeverShown", {"--frames", "50", "--snapshot", "99999=x.png"}, {"99999", "x.png", "50"}, "x.png"},
        FailureCase{"TextMemoryOfARunEndingInGraphics", {"--frames", "50", "--text-memory", "x.bin"}, {"graphics", "x.bin"}, "x.bin"},
        FailureCase{"RecordingIntoAMissingFolder", {"--frames", "5", "--record", "missing/x.mkv"}, {"missing/x.mkv"}},
        // The first cause alone: what the run never reached because of it is not said again.
        FailureCase{"FullDeviceSaysOnlyItsCause", {"--frames", "200", "--wav", "/dev/full", "--snapshot", "99999=x.png", "--text-memory", "t.bin"},
                    {"/dev/full", "No space left on device"}, "x.png"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A full disk, by name, for every form: a file system of 64 KiB, filled, in a
// mount namespace of the run's own (so nothing stays mounted whatever happens).
struct FullDiskCase {
    const char* name;
    std::vector<std::string> args;
    const char* file;
};
class FullDisk : public ScratchRun, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, IsSaidByNameInOneLine) {
    if (geteuid() != 0) GTEST_SKIP() << "a file system of its own takes root";
    const std::string disk = dir + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    std::string run = "'" + std::string(INTRO_BINARY) + "' --headless";
    for (const std::string& a : GetParam().args) run += " '" + a + "'";
    const std::string script = "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; cd \"$0\" && cp \"$1\" TARVOLE.MIV && "
                               "{ dd if=/dev/zero of=filler bs=4096 2>/dev/null; true; }; " + run +
                               " >/dev/null 2>../err; echo $? > ../code; ls -A > ../listing";
    // The script's own quotes: each ' in it closed, escaped and opened again.
    std::string quoted;
    for (const char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    // 99: no namespace or no tmpfs to be had here.
    const std::string command = "unshare -m sh -c '" + quoted + "' '" + disk + "' '" + SONG_FILE + "' || exit 99";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 99) GTEST_SKIP() << "no file system of its own could be mounted here";
    ASSERT_EQ(status, 0) << command;
    EXPECT_EQ(ReadWholeFile(dir + "/code"), "1\n");
    const std::string err = ReadWholeFile(dir + "/err");
    const auto lines = Lines(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_NE(lines[0].find(GetParam().file), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadWholeFile(dir + "/listing"), "TARVOLE.MIV\nfiller\n") << "a file, or scratch, left on the full disk";
}

INSTANTIATE_TEST_SUITE_P(Forms, FullDisk,
                         ::testing::Values(FullDiskCase{"Wav", {"--frames", "20", "--wav", "w.wav"}, "w.wav"},
                                           FullDiskCase{"Dro", {"--frames", "20", "--dro", "d.dro"}, "d.dro"},
                                           FullDiskCase{"Trace", {"--frames", "20", "--trace", "t.txt"}, "t.txt"},
                                           FullDiskCase{"TextMemory", {"--key-at", "10", "--shift-at", "1", "--text-memory", "m.bin"}, "m.bin"},
                                           FullDiskCase{"Picture", {"--frames", "20", "--snapshot", "10=p.png"}, "p.png"},
                                           // ffmpeg's Matroska and WebM writers end without a word, and with status 0.
                                           FullDiskCase{"Mp4", {"--frames", "70", "--record", "v.mp4"}, "v.mp4"},
                                           FullDiskCase{"Matroska", {"--frames", "70", "--record", "v.mkv"}, "v.mkv"},
                                           FullDiskCase{"WebM", {"--frames", "70", "--record", "v.webm"}, "v.webm"}),
                         RowName());

// --- Earlier files ----------------------------------------------------------

struct LaterFault {
    const char* name;
    std::vector<std::string> args;   // the second run's options
    std::string path{};              // PATH for it when not empty
    bool noDisplay = false;
};
void PrintTo(const LaterFault& c, std::ostream* out) { *out << c.name; }
class EarlierFiles : public ScratchRun, public ::testing::WithParamInterface<LaterFault> {};

// A run that cannot start its outputs leaves the files of an earlier run as they were.
TEST_P(EarlierFiles, SurviveARunWhoseLaterOutputFails) {
    WithSong();
    ASSERT_EQ(Run({"--headless", "--frames", "50", "--trace", "trace.txt", "--wav", "show.wav", "--dro", "show.dro"}), 0) << Err();
    const std::string trace = ReadWholeFile(dir + "/trace.txt"), wav = ReadWholeFile(dir + "/show.wav"),
                      dro = ReadWholeFile(dir + "/show.dro");

    std::vector<std::string> second = {"--frames", "90"};
    second.insert(second.end(), GetParam().args.begin(), GetParam().args.end());
    StartWith how;
    how.path = GetParam().path;
    how.noDisplay = GetParam().noDisplay;
    EXPECT_EQ(Run(second, how), 1);
    EXPECT_EQ(Lines(Err()).size(), 1u) << Err();
    EXPECT_TRUE(ReadWholeFile(dir + "/trace.txt") == trace) << "the trace was changed";
    EXPECT_TRUE(ReadWholeFile(dir + "/show.wav") == wav) << "the WAV was changed";
    EXPECT_TRUE(ReadWholeFile(dir + "/show.dro") == dro) << "the DRO was changed";
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

const std::vector<std::string> ThreeFiles = {"--trace", "trace.txt", "--wav", "show.wav", "--dro", "show.dro"};
std::vector<std::string> ThreeFilesAnd(std::vector<std::string> more) {
    more.insert(more.begin(), ThreeFiles.begin(), ThreeFiles.end());
    return more;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EarlierFiles,
    ::testing::Values(
        LaterFault{"DroInAMissingFolder", {"--headless", "--trace", "trace.txt", "--wav", "show.wav", "--dro", "missing/show.dro"}},
        LaterFault{"RecordingIntoAMissingFolder", ThreeFilesAnd({"--record", "missing/r.mkv"})},
        // The window host cannot start: nothing has run.
        LaterFault{"NoDisplayForTheWindow", ThreeFiles, "", true}),
    [](const ::testing::TestParamInfo<LaterFault>& info) { return std::string(info.param.name); });

// --- The standard files ------------------------------------------------------

bool IsTraceLine(const std::string& line) {
    static const std::set<std::string> kinds = {"frame", "random", "step", "port", "text",  "mode",
                                                "palette", "open", "exit", "flags", "flush", "lights"};
    return kinds.count(line.substr(0, line.find(' '))) == 1;
}

// Started with no standard output or error, the run's messages and its text
// screen go nowhere: the files it opens first must not take their places.
TEST_F(ScratchRun, ClosedStandardFilesPutNothingIntoTheOutputs) {
    WithSong();
    StartWith how;
    how.closeStandardFiles = true;
    // A text screen for standard output, the line of a picture written for standard error.
    EXPECT_EQ(Run({"--headless", "--trace", "trace.txt", "--wav", "show.wav", "--dro", "show.dro", "--key-at", "10",
                   "--shift-at", "1", "--snapshot", "50=x.png"},
                  how),
              0);
    EXPECT_TRUE(WavIsWhole(dir + "/show.wav"));
    EXPECT_TRUE(DroIsWhole(dir + "/show.dro"));
    ASSERT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    for (const std::string& line : Lines(ReadWholeFile(dir + "/trace.txt"))) ASSERT_TRUE(IsTraceLine(line)) << line;
    for (const char* file : {"/show.wav", "/show.dro"}) {
        const std::string bytes = ReadWholeFile(dir + file);
        EXPECT_EQ(bytes.find("intro:"), std::string::npos) << file;
        EXPECT_EQ(bytes.find("PRESS"), std::string::npos) << file;
    }
}

// --- The song file -----------------------------------------------------------

TEST_F(ScratchRun, PipeOfTheSongsNameEndsTheShowAtOnce) {
    ASSERT_EQ(mkfifo((dir + "/TARVOLE.MIV").c_str(), 0644), 0);
    // Nobody ever writes into the pipe: a run that waited for it would wait for ever.
    pid = StartProgram(INTRO_BINARY, {"--headless", "--trace", "trace.txt"}, dir);
    EXPECT_EQ(FinishProgram(pid, 20000), 0) << Err();
    pid = -1;
    EXPECT_EQ(Out(), "");
    EXPECT_LE(Lines(Err()).size(), 1u) << Err();
    const auto opens = TraceLines(dir + "/trace.txt", "open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens[0].find("TARVOLE.MIV 5"), std::string::npos) << opens[0];
    EXPECT_TRUE(TraceLines(dir + "/trace.txt", "frame").empty());
}

TEST_F(ScratchRun, SongInLowerCaseIsFound) {
    WithSong("tarvole.miv");
    ASSERT_EQ(Run({"--headless", "--trace", "trace.txt", "--frames", "30"}), 0) << Err();
    EXPECT_EQ(Err(), "");
    const auto opens = TraceLines(dir + "/trace.txt", "open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens[0].find("TARVOLE.MIV 0"), std::string::npos) << opens[0];
    EXPECT_EQ(TraceLines(dir + "/trace.txt", "frame").size(), 30u);
}

TEST_F(ScratchRun, MissingSongSaysWhereInOneLine) {
    EXPECT_EQ(Run({"--headless", "--frames", "30"}), 0);
    EXPECT_EQ(Out(), "");
    const auto lines = Lines(Err());
    ASSERT_EQ(lines.size(), 1u) << Err();
    EXPECT_NE(lines[0].find("TARVOLE.MIV"), std::string::npos) << lines[0];
    char* folder = realpath(dir.c_str(), nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(lines[0].find(folder), std::string::npos) << lines[0];
    std::free(folder);
}

// --- Memory ------------------------------------------------------------------

// The peak resident memory of a closing screen held for `seconds` of machine time, in KiB.
long ClosingPeakKib(const std::string& dir, const char* seconds) {
    const int pid = StartProgram(INTRO_BINARY, {"--headless", "--key-at", "10", "--shift-at", seconds, "--wav", "soak.wav",
                                              "--dro", "soak.dro"}, dir);
    for (int waited = 0; waited < HangMs; waited += 10) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
        usleep(10000);
    }
    FinishProgram(pid, 0);
    return -1;
}

// Forty times as long a closing screen with both captures takes no more memory:
// the audio and the register stream go to their files as they come. (tools/soak.sh
// closing runs the hour.)
TEST_F(ScratchRun, ClosingScreenMemoryStaysFlat) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own bookkeeping grows with the run; the plain build measures the program's memory";
#endif
    WithSong();
    const long shortRun = ClosingPeakKib(dir, "15");
    const long longRun = ClosingPeakKib(dir, "600");
    ASSERT_GT(shortRun, 0) << Err();
    ASSERT_GT(longRun, 0) << Err();
    EXPECT_TRUE(WavIsWhole(dir + "/soak.wav"));
    EXPECT_TRUE(DroIsWhole(dir + "/soak.dro"));
    // 585 more seconds are 55 MiB of audio; from run to run the peak differs by a few hundred KiB.
    EXPECT_LT(longRun - shortRun, 1024) << "peak KiB: " << shortRun << " for 15 s, " << longRun << " for 600 s";
}

// --- Recording ---------------------------------------------------------------

struct FramesCase {
    const char* name;
    const char* frames;
    const char* file;
    uint64_t count;
};
void PrintTo(const FramesCase& c, std::ostream* out) { *out << c.name; }
class RecordedFrames : public ScratchRun, public ::testing::WithParamInterface<FramesCase> {};

TEST_P(RecordedFrames, AreTheFramesAskedFor) {
    WithSong();
    ASSERT_EQ(Run({"--record", GetParam().file, "--frames", GetParam().frames}), 0) << Err();
    EXPECT_EQ(VideoFrames(dir + "/" + GetParam().file), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordedFrames,
                         ::testing::Values(FramesCase{"OneFrameMkv", "1", "x.mkv", 1}, FramesCase{"FortyFiveFramesMkv", "45", "x.mkv", 45},
                                           FramesCase{"FortyFiveFramesMp4", "45", "x.mp4", 45}),
                         [](const ::testing::TestParamInfo<FramesCase>& info) { return std::string(info.param.name); });
}  // namespace
