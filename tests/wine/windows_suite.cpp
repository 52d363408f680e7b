// The Windows build under wine (tests/wine/windows_build.sh made it): the
// window on a virtual display with its keys, Ctrl+C in the middle of a run,
// output names as Windows resolves them, runs side by side in one folder, the
// zip unpacked and played from another folder, and a recording stopped by
// Ctrl+C (tests/wine/windows_recording_suite.cpp records from the zip). The window's
// suite (WindowsWindow) runs under xvfb-run and alone, as it keeps real time.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/output_checks.h"
#include "support/png_pixels.h"
#include "support/scratch.h"
#include "support/song_run.h"
#include "wine/windows_build_folder.h"

namespace {
const std::string Out = WindowsBuildFolder();
const std::string Objects = Out + "/objects";
const std::string Wine = "/usr/bin/wine";
// korvel.exe built as a console program: wine hands the console's Ctrl+C (SIGINT) to console programs only.
const std::string ConsoleTwin = Objects + "/korvel-console.exe";
// korvel.exe and the DLLs it loads, for a copy of the program elsewhere.
const std::vector<std::string> ProgramFiles = {"korvel.exe",     "SDL2.dll",        "libadplug-fm.dll", "avcodec-59.dll",
                                               "avformat-59.dll", "avutil-57.dll", "swresample-4.dll"};


struct WindowsRun : SongRun {
    void SetUp() override {
        if (const std::string why = WhyNoWindowsBuild(); !why.empty()) GTEST_SKIP() << why;
        UseTheBuildsWine();
        // Names beyond ASCII reach the program as the user typed them.
        setenv("LC_ALL", "C.UTF-8", 1);
        SongRun::SetUp();
    }
    int Start(const std::vector<std::string>& args, const std::string& program = Objects + "/korvel.exe") {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        return pid = StartProgram(Wine, all, dir);
    }
    // Waits for the program; its exit code, -1 past the limit (and then ended).
    int Finish(int limitMs) {
        const int code = FinishProgram(pid, limitMs);
        pid = -1;
        return code;
    }
    std::string Err() { return ReadWholeFile(dir + "/.stderr"); }
    // Waits until a file still being written holds `text`; false past limitMs.
    bool WaitForPartText(const std::string& text, int limitMs) {
        for (int waited = 0; waited < limitMs; waited += 50) {
            for (const std::string& name : PartFiles(dir))
                if (ReadWholeFile(dir + "/" + name).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// Wine's desktop belongs to the display its server first met: the server of
// the suite's prefix is ended before and after (nothing else runs beside this suite).
struct WindowsWindow : WindowsRun {
    void SetUp() override {
        WindowsRun::SetUp();
        std::system("wineserver -k 2>/dev/null; wineserver -w");
    }
    void TearDown() override {
        WindowsRun::TearDown();
        std::system("wineserver -k 2>/dev/null; wineserver -w");
    }
};

// A run's frame line in its trace: "frame N CYCLES CRC".
std::string FrameLine(const std::string& trace, int frame) {
    const std::string start = "frame " + std::to_string(frame) + " ";
    const size_t at = trace.rfind("\n" + start);
    return at == std::string::npos ? "" : trace.substr(at + 1, trace.find('\n', at + 1) - at - 1);
}

// The roll in the window shows the headless picture of its frame. Only a run
// that kept real time can: where wine fell behind by more than the run allows,
// the clock was moved up, as on a slow PC, and the frames are others. Such a
// run is tried again, and the test skipped (saying so) when none kept up.
TEST_F(WindowsWindow, ShowsTheHeadlessPictureOfTheSameFrame) {
    const ProgramRun headless = RunProgram(INTRO_BINARY, {"--timer-seed", "777", "--frames", "300", "--snapshot-scale", "3",
                                                          "--snapshot", "300=headless.png", "--trace", "headless.txt"}, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    const std::string expectedLine = FrameLine(ReadWholeFile(dir + "/headless.txt"), 300);
    std::string shownLine;
    for (int attempt = 0; attempt < 3 && shownLine != expectedLine; ++attempt) {
        Start({"--timer-seed", "777", "--frames", "300", "--snapshot", "300=window.png", "--trace", "window.txt"});
        ASSERT_EQ(Finish(60000), 0) << Err();
        shownLine = FrameLine(ReadWholeFile(dir + "/window.txt"), 300);
    }
    if (shownLine != expectedLine) GTEST_SKIP() << "wine did not keep real time here: " << shownLine << " for " << expectedLine;
    Picture shown, expected;
    ASSERT_TRUE(ReadPng(dir + "/window.png", shown));
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    ASSERT_EQ(shown.width, 960u);  // the window opens at 960x720, three times the mode in 4:3
    ASSERT_EQ(shown.height, 720u);
    // The lock lights sit in the bottom right corner, over the picture.
    EXPECT_EQ(DifferingPixels(shown, expected, {80, 20}), 0u);
}

// A key ends the roll, Shift the closing; the window keeps the final screen
// until a key, and the run ends with 0 and whole files.
TEST_F(WindowsWindow, KeysEndTheRollAndShiftEndsTheShow) {
    Start({"--trace", "trace.txt"});
    const std::string window = Shell("timeout 20 xdotool search --sync --onlyvisible --name '^KORVEL$' 2>/dev/null | head -n 1");
    ASSERT_FALSE(window.empty()) << Err();
    Shell("xdotool windowfocus --sync " + window + " key space");
    // The trace is under a scratch name until the run's end.
    ASSERT_TRUE(WaitForPartText(" text\n", 30000)) << Err();
    Shell("xdotool keydown shift");
    EXPECT_FALSE(Shell("timeout 30 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1").empty()) << Err();
    Shell("xdotool keyup shift");
    Shell("xdotool key x");
    ASSERT_EQ(Finish(15000), 0) << Err();
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_NE(ReadWholeFile(dir + "/trace.txt").find(" text\n"), std::string::npos);
    EXPECT_TRUE(PartFiles(dir).empty());
}

struct WindowsStop : WindowsRun {};

// On the virtual display, where nothing keeps real time: wine's server is
// ended before and after the suite, not each test (its desktop belongs to the display it first met).
struct OnTheDisplay : WindowsRun {
    static void EndWinesServer() {
        setenv("WINEPREFIX", (Out + "/wine").c_str(), 1);
        if (std::filesystem::exists(Out + "/ready")) std::system("wineserver -k 2>/dev/null; wineserver -w");
    }
    static void SetUpTestSuite() { EndWinesServer(); }
    static void TearDownTestSuite() { EndWinesServer(); }
};

// Ctrl+C in the console (wine hands a SIGINT to a console program as the
// console's Ctrl+C: the console twin takes it) finishes every file and ends
// with 130, as on Linux.
TEST_F(WindowsStop, CtrlCFinishesEveryFileWithTheSignalsCode) {
    Start({"--headless", "--frames", "1000000", "--wav", "audio.wav", "--dro", "fm.dro", "--trace", "trace.txt",
           "--snapshot", "last=last.png"}, ConsoleTwin);
    // Well into the run: its scratch files are growing.
    bool running = false;
    for (int waited = 0; !running && waited < 200; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const std::string& name : PartFiles(dir)) running = running || std::filesystem::file_size(dir + "/" + name) > 100000;
    }
    ASSERT_TRUE(running) << Err();
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(Finish(20000), 130) << Err();
    uint64_t samples = 0;
    EXPECT_TRUE(WavIsWhole(dir + "/audio.wav", &samples));
    EXPECT_GT(samples, 0u);
    EXPECT_TRUE(DroIsWhole(dir + "/fm.dro"));
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    Picture last;
    EXPECT_TRUE(ReadPng(dir + "/last.png", last));
    EXPECT_TRUE(PartFiles(dir).empty());
}

// Killed outright (End task), a run leaves nothing: the system removes its
// scratch files with its handles, and no later run has to guess which are whose.
TEST_F(WindowsStop, AKilledRunLeavesNoScratchFile) {
    Start({"--headless", "--frames", "1000000", "--wav", "audio.wav"});
    bool running = false;
    for (int waited = 0; !running && waited < 200; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const std::string& name : PartFiles(dir)) running = running || std::filesystem::file_size(dir + "/" + name) > 100000;
    }
    ASSERT_TRUE(running) << Err();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    Finish(20000);
    for (int waited = 0; !PartFiles(dir).empty() && waited < 100; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(PartFiles(dir).empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/audio.wav"));
}

// Names that Windows takes as one file are refused before anything runs (2);
// names of two files give two. In the arguments FULL is the run's folder as
// Windows names it, SHORT the short name of its folder "long folder name",
// PROGRAM the folder of a copy of the program, where no song is.
struct NameCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* said;                 // in its line (2), or nothing
    std::vector<std::string> written; // the files there afterwards besides the song: the WAV, the trace
};
class WindowsNames : public WindowsRun, public ::testing::WithParamInterface<NameCase> {};

TEST_P(WindowsNames, RefusedOrWrittenWhereMeant) {
    std::filesystem::create_directory(dir + "/long folder name");
    std::filesystem::create_directory(dir + "/sub");
    std::filesystem::create_directory(dir + "/program");
    for (const std::string& file : ProgramFiles) CopyFile(Objects + "/" + file, dir + "/program/" + file);
    std::string full = "Z:" + dir;
    std::replace(full.begin(), full.end(), '/', '\\');
    const std::string shortName = Shell("cd '" + dir + "' && winepath -s 'long folder name'");
    ASSERT_NE(shortName, "long folder name");
    std::vector<std::string> args = {"--headless", "--frames", "5"};
    for (std::string arg : GetParam().args) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"FULL", full}, {"SHORT", shortName}, {"PROGRAM", full + "\\program"}})
            if (const size_t at = arg.find(mark); at != std::string::npos) arg.replace(at, mark.size(), value);
        args.push_back(arg);
    }
    Start(args, dir + "/program/korvel.exe");
    EXPECT_EQ(Finish(30000), GetParam().code) << Err();
    if (GetParam().code == 2) {
        EXPECT_NE(Err().find(GetParam().said), std::string::npos) << Err();
    }
    std::vector<std::string> there;
    for (const char* folder : {"", "long folder name/", "sub/", "program/"})
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/" + folder))
            if (entry.is_regular_file()) there.push_back(folder + entry.path().filename().string());
    std::sort(there.begin(), there.end());
    std::vector<std::string> expected = {".stderr", ".stdout", "TARVOLE.MIV"};
    for (const std::string& file : ProgramFiles) expected.push_back("program/" + file);
    expected.insert(expected.end(), GetParam().written.begin(), GetParam().written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(there, expected);
    if (GetParam().written.size() == 2) {
        EXPECT_TRUE(WavIsWhole(dir + "/" + GetParam().written[0]));
        EXPECT_TRUE(TraceIsWhole(dir + "/" + GetParam().written[1]));
    }
}

const char* const Same = "name the same file";
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowsNames,
    ::testing::Values(NameCase{"TrailingDot", {"--wav", "x.wav", "--trace", "x.wav."}, 2, Same, {}},
                      NameCase{"TrailingSpace", {"--wav", "x.wav", "--trace", "x.wav "}, 2, Same, {}},
                      NameCase{"TrailingDotsAndSpaces", {"--wav", "x.wav", "--trace", "x.wav. ."}, 2, Same, {}},
                      NameCase{"LongPathPrefix", {"--snapshot", "5=x.png", "--trace", "\\\\?\\FULL\\x.png"}, 2, Same, {}},
                      NameCase{"DevicePathPrefix", {"--wav", "x.wav", "--trace", "\\\\.\\FULL\\x.wav"}, 2, Same, {}},
                      NameCase{"OtherCase", {"--wav", "x.wav", "--trace", "X.WAV"}, 2, Same, {}},
                      NameCase{"OtherCaseBehindThePrefix", {"--wav", "x.wav", "--trace", "\\\\?\\FULL\\X.WAV"}, 2, Same, {}},
                      NameCase{"ShortName", {"--wav", "long folder name\\x.wav", "--trace", "SHORT\\x.wav"}, 2, Same, {}},
                      NameCase{"DotFolder", {"--wav", "x.wav", "--trace", ".\\x.wav"}, 2, Same, {}},
                      NameCase{"ThroughAFolderAndBack", {"--wav", "x.wav", "--trace", "sub\\..\\x.wav"}, 2, Same, {}},
                      NameCase{"TheSongsOtherPlace", {"--trace", "PROGRAM\\tarvole.miv."}, 2, "is the song file", {}},
                      // Two files to Windows, though a dictionary sorts them as one word.
                      NameCase{"TwoNamesAlikeOnlyInADictionary", {"--wav", "stra\xc3\x9f" "e.wav", "--trace", "strasse.wav"}, 0, "",
                               {"stra\xc3\x9f" "e.wav", "strasse.wav"}},
                      NameCase{"TwoFolders", {"--wav", "x.wav", "--trace", "sub\\x.wav"}, 0, "", {"x.wav", "sub/x.wav"}}),
    RowName());

// A name longer than Windows allows says so (not "File not found"), before anything runs.
TEST_F(WindowsRun, ANameTooLongSaysSo) {
    Start({"--headless", "--frames", "5", "--wav", std::string(252, 'a') + ".wav"});
    EXPECT_EQ(Finish(30000), 1) << Err();
    EXPECT_NE(Err().find(": a name of 256 characters is too long: Windows allows at most 255 in the name of a file or folder\n"),
              std::string::npos)
        << Err();
    EXPECT_TRUE(PartFiles(dir).empty());
}

// Twenty runs writing into one folder at once, three rounds: every output
// whole, and a user's file named as scratch files are kept as it was.
TEST_F(WindowsRun, TwentyRunsInOneFolderLoseNothing) {
    std::ofstream(dir + "/.intro-backup") << "the user's own";
    for (int round = 1; round <= 3; ++round) {
        const std::string r = std::to_string(round);
        Shell("cd '" + dir + "' && for i in $(seq 20); do timeout 120 " + Wine + " '" + Objects +
              "/korvel.exe' --headless --frames 30 --wav r" + r + "-$i.wav >/dev/null 2>err" + r + "-$i.txt & done; wait");
        for (int i = 1; i <= 20; ++i) {
            const std::string name = "r" + r + "-" + std::to_string(i);
            EXPECT_TRUE(WavIsWhole(dir + "/" + name + ".wav")) << name << ": " << ReadWholeFile(dir + "/err" + r + "-" + std::to_string(i) + ".txt");
        }
    }
    EXPECT_EQ(ReadWholeFile(dir + "/.intro-backup"), "the user's own");
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{".intro-backup"});
}

struct WindowsZip : WindowsRun {};

// Unpacked into a fresh folder, the zip's program finds its song beside it
// from another current folder, and shows the native build's picture.
TEST_F(WindowsZip, PlaysFromAnotherFolder) {
    const std::string folder = UnpackedZip(dir + "/fresh");
    ASSERT_FALSE(folder.empty());
    for (const char* file : {"korvel.exe", "korvel-gated.exe", "korvel.com", "korvel-gated.com", "korvel.scr", "SDL2.dll", "libadplug-fm.dll", "TARVOLE.MIV", "README.txt",
                             "licences/adplug.txt", "licences/adplug-source.txt", "licences/SDL2.txt", "licences/korvel.txt",
                             "avcodec-59.dll", "avformat-59.dll", "avutil-57.dll", "swresample-4.dll", "licences/ffmpeg-source.txt",
                             "licences/GPL-2.txt"})
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + file)) << file;
    std::filesystem::remove(dir + "/TARVOLE.MIV");
    Start({"--headless", "--timer-seed", "3", "--frames", "300", "--snapshot", "300=zip.png"}, folder + "/korvel.exe");
    ASSERT_EQ(Finish(30000), 0) << Err();
    CopyFile(SONG_FILE, dir + "/fresh/TARVOLE.MIV");
    const ProgramRun native = RunProgram(INTRO_BINARY, {"--timer-seed", "3", "--frames", "300", "--snapshot", "300=native.png"},
                                         dir + "/fresh");
    ASSERT_EQ(native.exitCode, 0) << native.err;
    Picture shown;
    ASSERT_TRUE(ReadPng(dir + "/zip.png", shown));
    EXPECT_EQ(shown.width, 320u);  // the 4:3 picture at scale 1
    EXPECT_EQ(ReadWholeFile(dir + "/zip.png"), ReadWholeFile(dir + "/fresh/native.png"));
}

// The zip's README.txt is made from the help's facts: each of its key and exit
// code rows is a row of the Windows program's own help, and its sizes are the
// zip's, to the tenth of a megabyte.
TEST_F(WindowsZip, ReadmeSaysTheHelpsFactsAndTheZipsSize) {
    const std::string folder = UnpackedZip(dir + "/fresh");
    ASSERT_FALSE(folder.empty());
    std::string readme = ReadWholeFile(folder + "/README.txt");
    ASSERT_NE(readme.find("\r\n"), std::string::npos);  // Notepad's lines
    std::erase(readme, '\r');
    Start({"--help"});
    ASSERT_EQ(Finish(30000), 0) << Err();
    std::string help = ReadWholeFile(dir + "/.stdout");
    std::erase(help, '\r');
    // Rows as running text: the columns' and the wrapping's spaces as one.
    auto running = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (!((c == ' ' || c == '\n') && !out.empty() && out.back() == ' ')) out += c == '\n' ? ' ' : c;
        return out;
    };
    const std::string helpText = running(help);
    int rows = 0;
    for (const char* section : {"Keys\n----\n", "Exit codes\n----------\n"}) {
        const size_t at = readme.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        std::istringstream lines(readme.substr(at + std::strlen(section)));
        std::string line;
        while (std::getline(lines, line) && (line.empty() || line.rfind("  ", 0) == 0 || rows == 0))
            if (line.rfind("  ", 0) == 0) {
                ++rows;
                EXPECT_NE(helpText.find(running(line.substr(2))), std::string::npos) << line;
            }
    }
    EXPECT_GE(rows, 8);
    EXPECT_EQ(readme.find("[the "), std::string::npos) << readme;
    EXPECT_EQ(readme.find('@'), std::string::npos) << readme;
    char size[64];
    std::snprintf(size, sizeof size, "The zip is %.1f MB,", static_cast<double>(std::filesystem::file_size(BuiltZip())) / 1e6);
    EXPECT_NE(readme.find(size), std::string::npos) << readme;
}

// Ctrl+C in the middle of a recording: the video is finished and named,
// whole as far as the show went, and so is the WAV beside it.
struct WindowsRecorder : WindowsRun {};

TEST_F(WindowsRecorder, CtrlCFinishesTheVideoAndTheSound) {
    Start({"--headless", "--timer-seed", "3", "--record", "show.mkv", "--wav", "audio.wav"}, ConsoleTwin);
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(Finish(60000), 130) << Err();
    EXPECT_NE(Err().find("wrote show.mkv ("), std::string::npos) << Err();
    const std::string frames = Shell("ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 '" +
                                     dir + "/show.mkv'");
    EXPECT_GT(std::atoi(frames.c_str()), 0) << frames;
    EXPECT_TRUE(WavIsWhole(dir + "/audio.wav"));
    EXPECT_TRUE(PartFiles(dir).empty());
}
}  // namespace

namespace {
// A folder of this machine as a program under wine names it.
std::string WindowsName(const std::string& path) {
    std::string name = "Z:" + std::filesystem::canonical(path).string();
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// The zip's folder as built, its programs stripped as shipped.
std::string ZipFolder() { return Shell("ls -d " + Out + "/korvel-*-windows-x64 | head -n 1"); }

// What a program's file says of itself: its subsystem, and its resources as windres reads them back.
struct BinaryCase {
    const char* name;
    const char* file;
    const char* subsystem;     // objdump's words
    const char* description;   // the version information's FileDescription, after the project's description
};
class WindowsBinary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(WindowsBinary, SaysWhatItIs) {
    const BinaryCase& c = GetParam();
    const std::string folder = ZipFolder();
    ASSERT_FALSE(folder.empty()) << "no zip was built";
    const std::string path = folder + "/" + c.file;
    EXPECT_NE(Shell("x86_64-w64-mingw32-objdump -p '" + path + "' | grep '^Subsystem'").find(c.subsystem), std::string::npos);
    const std::string resources = Shell("x86_64-w64-mingw32-windres -i '" + path + "' -O rc");
    const std::string version = folder.substr(folder.find("korvel-") + 7, folder.rfind("-windows") - folder.find("korvel-") - 7);
    for (const std::string& expected :
         {std::string("VALUE \"ProductName\", \"KORVEL\""), "VALUE \"ProductVersion\", \"" + version + "\"",
          "VALUE \"FileDescription\", \"Credits intro for an early-nineties PC" + std::string(c.description),
          "VALUE \"OriginalFilename\", \"" + std::string(c.file) + "\"", std::string("VALUE \"LegalCopyright\", \"Copyright (c) "),
          std::string("/* Has 4 elements.  */")})  // the icon's four sizes
        EXPECT_NE(resources.find(expected), std::string::npos) << expected;
    // The screensaver's name in the screen saver settings' list is its string 1.
    if (std::string(c.file) == "korvel.scr") {
        EXPECT_NE(resources.find("STRINGTABLE\nBEGIN\n  1, \"KORVEL\""), std::string::npos) << resources;
    }
    // The manifest, kept as it is.
    const std::string text = Shell("strings -n 8 '" + path + "' | sed -n '/<assembly/,/<\\/assembly>/p'");
    for (const char* expected : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
                                 "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
                                 "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", "level=\"asInvoker\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowsBinary,
    ::testing::Values(BinaryCase{"TheWindowProgram", "korvel.exe", "(Windows GUI)", ": star field"},
                      BinaryCase{"TheGatedWindowProgram", "korvel-gated.exe", "(Windows GUI)", ": star field, zooming credits, FM tune, played only"},
                      BinaryCase{"TheConsoleCompanion", "korvel.com", "(Windows CUI)", ": star field, zooming credits, FM tune (from a console)"},
                      BinaryCase{"TheGatedConsoleCompanion", "korvel-gated.com", "(Windows CUI)", ": star field, zooming credits, FM tune, played only"},
                      BinaryCase{"TheScreensaver", "korvel.scr", "(Windows GUI)", ": star field, zooming credits, FM tune (the screensaver)"}),
    RowName());

// Typed in a console: the companion starts the window program with its
// arguments and standard files and ends with its code.
struct ConsoleCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int code;
    const char* out;   // in standard output
    const char* err;   // in standard errors
    const char* trace = "";  // the trace the run writes, whole at its end
};
struct WindowsConsole : WindowsRun, ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(WindowsConsole, AnswersThroughTheCompanion) {
    const ConsoleCase& c = GetParam();
    const std::string folder = ZipFolder();
    ASSERT_FALSE(folder.empty()) << "no zip was built";
    Start(c.args, folder + "/" + c.program);
    EXPECT_EQ(Finish(30000), c.code) << Err();
    const std::string out = ReadWholeFile(dir + "/.stdout");
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(Err().find(c.err), std::string::npos) << Err();
    if (*c.trace != '\0') {
        EXPECT_TRUE(TraceIsWhole(dir + "/" + c.trace));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Companion, WindowsConsole,
    ::testing::Values(ConsoleCase{"HelpAskedTheWindowsWay", "korvel.com", {"/?"}, 0, "Usage: korvel [OPTION]", ""},
                      ConsoleCase{"HelpOfTheGatedOne", "korvel-gated.com", {"/?"}, 0, "Usage: korvel-gated [OPTION]", ""},
                      ConsoleCase{"ARefusedOption", "korvel.com", {"--bogus"}, 2, "", "korvel: unknown option --bogus (see --help)"},
                      ConsoleCase{"ARunWithItsFiles", "korvel.com", {"--headless", "--frames", "20", "--snapshot", "20=x.png"}, 0, "",
                                  "korvel: wrote "},
                      // A name with a space in it, quoted on the way.
                      ConsoleCase{"AQuotedName", "korvel-gated.com", {"--headless", "--frames", "5", "--trace", "a trace.txt", "one"}, 0, "", "",
                                  "a trace.txt"}),
    RowName());

// "/?" is the help, word for word, from the window program too.
TEST_F(WindowsRun, SlashQuestionMarkIsTheHelp) {
    Start({"--help"});
    ASSERT_EQ(Finish(30000), 0) << Err();
    const std::string help = ReadWholeFile(dir + "/.stdout");
    Start({"/?"});
    ASSERT_EQ(Finish(30000), 0) << Err();
    EXPECT_EQ(ReadWholeFile(dir + "/.stdout"), help);
    EXPECT_NE(help.find("--help"), std::string::npos);
}

// Started from the desktop (tests/wine/desktop_start.cpp stands in for it),
// with no console: only what the run said shows, in a message box, and only when it said something.
struct DesktopCase {
    const char* name;
    std::vector<std::string> args;
    bool song;          // the song beside the program
    const char* box;    // the box's text; "" for no box
    int code;
};
struct WindowsDesktop : OnTheDisplay, ::testing::WithParamInterface<DesktopCase> {};

TEST_P(WindowsDesktop, ShowsTheRunsWordsInABox) {
    const DesktopCase& c = GetParam();
    // The program's own folder is the current one, as a double-click has it.
    for (const std::string& file : ProgramFiles) CopyFile(Objects + "/" + file, dir + "/" + file);
    if (!c.song) std::filesystem::remove(dir + "/TARVOLE.MIV");
    std::vector<std::string> args = {WindowsName(dir) + "\\korvel.exe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Start(args, Objects + "/desktop_start.exe");
    ASSERT_EQ(Finish(40000), 0) << Err();
    const std::string said = ReadWholeFile(dir + "/.stdout");
    const std::string box = said.rfind("box: ", 0) == 0 ? said.substr(5, said.find("\nexit: ") - 5) : "";
    std::string expected = c.box;
    if (const size_t at = expected.find("FOLDER"); at != std::string::npos) expected.replace(at, 6, WindowsName(dir));
    EXPECT_EQ(box, expected);
    EXPECT_NE(said.find("exit: " + std::to_string(c.code) + "\n"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowsDesktop,
    ::testing::Values(DesktopCase{"ARefusedOption", {"--bogus"}, true, "korvel: unknown option --bogus (see --help)", 2},
                      // Each folder looked in is named once: here the current one is the program's.
                      DesktopCase{"TheSongMissing", {"--headless"}, false, "korvel: cannot open TARVOLE.MIV (no such file in FOLDER), so the show ended at once", 0},
                      DesktopCase{"ARunThatSaysNothing", {"--headless", "--frames", "5"}, true, "", 0}),
    RowName());
}  // namespace

namespace {
// The screensaver, korvel.scr, started as the screen saver settings start it.
struct WindowsSaver : OnTheDisplay {
    const std::string saver = Objects + "/korvel.scr";
    // The user's choice of the tune, where the settings keep it.
    void ChooseSound(bool on) {
        Shell("wine reg add 'HKCU\\Software\\Korvel' /v ScreensaverSound /t REG_DWORD /d " + std::string(on ? "1" : "0") +
              " /f >/dev/null 2>&1");
    }
    std::string SoundChosen() {
        return Shell("wine reg query 'HKCU\\Software\\Korvel' /v ScreensaverSound 2>/dev/null | grep -o '0x[0-9a-f]*'");
    }
    // The saver's window on the screen, focused; empty when it did not show.
    std::string SaversWindow() {
        return Shell("timeout 20 xdotool search --sync --onlyvisible --name '^KORVEL$' 2>/dev/null | head -n 1");
    }
};

// How a person ends the full-screen saver.
struct ComingBack {
    const char* name;
    const char* action;   // xdotool's words, on the saver's window
};
struct WindowsSaverEnds : WindowsSaver, ::testing::WithParamInterface<ComingBack> {};

// Full screen on the display, silent as chosen, the pointer's tremor let be;
// the person's key, click or move ends it with 0 and its files whole.
TEST_P(WindowsSaverEnds, FullScreenUntilThePersonComesBack) {
    ChooseSound(false);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    Start({"/s", "--trace", "trace.txt"}, saver);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string window = SaversWindow();
    ASSERT_FALSE(window.empty()) << Err();
    EXPECT_NE(Shell("xdotool getwindowgeometry " + window).find("Geometry: 1280x1024"), std::string::npos);
    Shell("xdotool mousemove_relative 2 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(WaitForProgram(pid, 0), -1) << "a tremor of the pointer ended it: " << Err();
    Shell("xdotool windowfocus --sync " + window + " " + GetParam().action);
    ASSERT_EQ(Finish(15000), 0) << Err();
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/played.raw")) << "the tune played unasked";
    EXPECT_TRUE(PartFiles(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Saver, WindowsSaverEnds,
                         ::testing::Values(ComingBack{"AKey", "key x"}, ComingBack{"AClick", "click 1"},
                                           ComingBack{"ARealMove", "mousemove_relative 40 0"}),
                         RowName());

// The tune, chosen in the settings (/c: Yes plays it, No does not; no argument is /c too),
// is kept in the user's registry and played by the full-screen saver.
TEST_F(WindowsSaver, SettingsKeepTheTuneForTheFullScreen) {
    ChooseSound(false);
    const std::string start = WindowsName(saver);
    Start({"--press=6", start, "/c"}, Objects + "/desktop_start.exe");
    ASSERT_EQ(Finish(30000), 0) << Err();
    EXPECT_NE(ReadWholeFile(dir + "/.stdout").find("Now: silent."), std::string::npos) << ReadWholeFile(dir + "/.stdout");
    EXPECT_EQ(SoundChosen(), "0x1");
    Start({"--press=7", start}, Objects + "/desktop_start.exe");
    ASSERT_EQ(Finish(30000), 0) << Err();
    EXPECT_NE(ReadWholeFile(dir + "/.stdout").find("Now: the tune plays."), std::string::npos) << ReadWholeFile(dir + "/.stdout");
    EXPECT_EQ(SoundChosen(), "0x0");
    ChooseSound(true);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    Start({"/s", "--frames", "70"}, saver);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(Finish(30000), 0) << Err();
    EXPECT_TRUE(std::filesystem::exists(dir + "/played.raw")) << Err();
    ChooseSound(false);
}

// In the settings' preview (tests/wine/preview_window.cpp stands in for it): the
// saver's child window takes its parent's new size and shows the headless
// frame of the same machine time, at the scale that size gives. Only a run that
// kept real time can: one that fell behind is tried again, and the test skipped when none kept up.
TEST_F(WindowsSaver, PreviewShowsTheHeadlessFrameAtItsParentsSize) {
    const ProgramRun headless = RunProgram(INTRO_BINARY, {"--timer-seed", "777", "--frames", "140", "--snapshot-scale", "3",
                                                          "--snapshot", "140=headless.png", "--trace", "headless.txt"}, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    const std::string expectedLine = FrameLine(ReadWholeFile(dir + "/headless.txt"), 140);
    std::string shownLine;
    for (int attempt = 0; attempt < 3 && shownLine != expectedLine; ++attempt) {
        // 480x368 at first, 960x736 after half a second: the picture three times the mode in 4:3, and the lights' strip.
        Start({"480", "368", "--grow-after=500", WindowsName(saver), "--timer-seed", "777", "--frames", "140", "--snapshot",
               "140=preview.png", "--trace", "preview.txt"},
              Objects + "/preview_window.exe");
        ASSERT_EQ(Finish(40000), 0) << Err();
        ASSERT_NE(ReadWholeFile(dir + "/.stdout").find("exit: 0\n"), std::string::npos) << ReadWholeFile(dir + "/.stdout") << Err();
        shownLine = FrameLine(ReadWholeFile(dir + "/preview.txt"), 140);
    }
    if (shownLine != expectedLine) GTEST_SKIP() << "wine did not keep real time here: " << shownLine << " for " << expectedLine;
    Picture shown, expected;
    ASSERT_TRUE(ReadPng(dir + "/preview.png", shown));
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    ASSERT_EQ(shown.width, 960u);
    ASSERT_EQ(shown.height, 720u);
    EXPECT_EQ(DifferingPixels(shown, expected), 0u);
}

// The settings closed, the preview's window goes, and the saver with it (code 0).
TEST_F(WindowsSaver, PreviewEndsWithItsWindow) {
    Start({"152", "112", "--close-after=1500", WindowsName(saver)}, Objects + "/preview_window.exe");
    ASSERT_EQ(Finish(30000), 0) << Err();
    EXPECT_EQ(ReadWholeFile(dir + "/.stdout"), "exit: 0\n") << Err();
}

// A settings' argument it does not know is said in one line (a message box, from the desktop), code 2.
TEST_F(WindowsSaver, AnUnknownArgumentIsSaid) {
    Start({WindowsName(saver), "/x"}, Objects + "/desktop_start.exe");
    ASSERT_EQ(Finish(30000), 0) << Err();
    EXPECT_EQ(ReadWholeFile(dir + "/.stdout"),
              "box: korvel: a screensaver takes the screen saver settings' arguments: /s, /p WINDOW or /c, not /x\nexit: 2\n");
}
}  // namespace
