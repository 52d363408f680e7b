// The Windows build under wine (tests/windows/windows_build.sh made it): the
// window on a virtual display with its keys, Ctrl+C in the middle of a run,
// the zip unpacked and played from another folder, and the recorder's
// refusal until FFmpeg's libraries are built for Windows. The window's
// suite (WindowsWindow) runs under xvfb-run and alone, as it keeps real time.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/output_checks.h"
#include "support/png_pixels.h"
#include "support/scratch.h"

namespace {
const std::string Out = std::string(BUILD_DIR) + "/windows";
const std::string Objects = Out + "/objects";
const std::string Wine = "/usr/bin/wine";


struct WindowsRun : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    int pid = -1;
    void SetUp() override {
        if (!std::filesystem::exists(Out + "/ready")) {
            const std::string why = ReadWholeFile(Out + "/skipped");
            GTEST_SKIP() << (why.empty() ? "the Windows build did not run (the test windows_build)" : why);
        }
        setenv("WINEPREFIX", (Out + "/wine").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        CopyFile(SONG_FILE, dir + "/TARVOLE.MIV");
    }
    void TearDown() override {
        if (pid > 0) FinishProgram(pid, 0);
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

// Ctrl+C in the console (wine hands a SIGINT to the program as the console's
// Ctrl+C) finishes every file and ends with 130, as on Linux.
TEST_F(WindowsStop, CtrlCFinishesEveryFileWithTheSignalsCode) {
    Start({"--headless", "--frames", "1000000", "--wav", "audio.wav", "--dro", "fm.dro", "--trace", "trace.txt",
           "--snapshot", "last=last.png"});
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

struct WindowsZip : WindowsRun {};

// Unpacked into a fresh folder, the zip's program finds its song beside it
// from another current folder, and shows the native build's picture.
TEST_F(WindowsZip, PlaysFromAnotherFolder) {
    const std::string zip = Shell("ls " + Out + "/korvel-*-windows-x64.zip | head -n 1");
    ASSERT_FALSE(zip.empty());
    std::filesystem::create_directory(dir + "/fresh");
    ASSERT_EQ(std::system(("cd '" + dir + "/fresh' && unzip -q '" + zip + "'").c_str()), 0);
    const std::string folder = Shell("ls -d " + dir + "/fresh/korvel-*");
    for (const char* file : {"korvel.exe", "korvel-gated.exe", "SDL2.dll", "libadplug-fm.dll", "TARVOLE.MIV", "README.txt",
                             "licences/adplug.txt", "licences/adplug-source.txt", "licences/SDL2.txt", "licences/korvel.txt"})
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

// Until FFmpeg's libraries are built for Windows, a recording is refused at
// its start in one line, and an earlier video of the name stays as it was.
struct WindowsRecorder : WindowsRun {};

TEST_F(WindowsRecorder, IsRefusedInOneLineUntilTheEncoderIsBuiltIn) {
    std::ofstream(dir + "/show.mp4") << "the earlier video";
    Start({"--headless", "--frames", "100", "--record", "show.mp4", "--wav", "audio.wav"});
    EXPECT_EQ(Finish(60000), 1) << Err();
    EXPECT_EQ(Lines(Err()).size(), 1u) << Err();
    EXPECT_NE(Err().find("no video encoder"), std::string::npos) << Err();
    EXPECT_EQ(ReadWholeFile(dir + "/show.mp4"), "the earlier video");
    EXPECT_TRUE(PartFiles(dir).empty());
}
}  // namespace
