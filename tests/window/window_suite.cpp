// The show in a real window, on a virtual X display: what the window shows,
// keys typed into it, and the ways it ends. Run under xvfb-run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/output_checks.h"
#include "support/named_rows.h"
#include "support/png_pixels.h"
#include "support/launcher.h"

namespace {

struct WindowRun : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    int pid = -1;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
    void TearDown() override {
        if (pid > 0) FinishProgram(pid, 0);
    }
    std::string WaitForWindow() {
        return Shell("timeout 10 xdotool search --sync --onlyvisible --name '^KORVEL$' 2>/dev/null | head -n 1");
    }
    std::string LiveTrace() { return ::LiveTrace(dir, "trace.txt"); }
    bool WaitForTrace(const std::string& text, int timeoutMs) { return WaitForLiveTrace(dir, "trace.txt", text, timeoutMs); }
};

// Tests that compare the window with the headless run, or its pace with real
// time, need a machine that keeps real time: where it falls behind, the clock
// catching up moves the ticks among the frames, as on a slow PC. They run
// alone (CTest's window_real_time, all suites named RealTime*), and not at all
// under ThreadSanitizer, which slows the machine far too much.
struct RealTimeRun : WindowRun {
    void SetUp() override {
        if (INTRO_THREAD_SANITIZER) GTEST_SKIP() << "the machine cannot keep real time under ThreadSanitizer";
        WindowRun::SetUp();
    }
};

TEST_F(RealTimeRun, WindowShowsTheHeadlessPictureOfTheSameFrame) {
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "777", "--frames", "300", "--snapshot", "300=window.png"}, dir);
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    const ProgramRun headless = RunProgram(
        INTRO_BINARY, {"--timer-seed", "777", "--frames", "300", "--snapshot-scale", "3", "--snapshot", "300=headless.png"}, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;

    Picture window, expected;
    ASSERT_TRUE(ReadPng(dir + "/window.png", window));
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    ASSERT_EQ(window.width, 960u);  // the window opens at 960x720, three times the mode in 4:3
    ASSERT_EQ(window.height, 720u);
    ASSERT_EQ(expected.width, window.width);
    ASSERT_EQ(expected.height, window.height);
    // The lock lights sit in the bottom right corner, over the picture.
    EXPECT_EQ(DifferingPixels(window, expected, {80, 20}), 0u);
}

// Drawn through a renderer, as with a graphics card, the window shows the
// headless picture of the same moment too (its own pixels are tested above): a
// frame of the roll, and the text screen left standing at the show's end.
struct DrawingCase {
    const char* name;
    const char* renderDriver;  // SDL_RENDER_DRIVER
    bool atTheEnd;             // the text screen after the show has ended, else frame 300
};
struct WindowDrawing : RealTimeRun, ::testing::WithParamInterface<DrawingCase> {};

TEST_P(WindowDrawing, ShowsTheHeadlessPicture) {
    const DrawingCase& c = GetParam();
    const std::vector<std::string> run = c.atTheEnd ? std::vector<std::string>{"--timer-seed", "9", "--key-at", "1", "--shift-at", "1"}
                                                    : std::vector<std::string>{"--timer-seed", "777", "--frames", "300"};
    const std::string shot = c.atTheEnd ? "last" : "300";
    std::vector<std::string> windowArgs = run, headlessArgs = run;
    windowArgs.insert(windowArgs.end(), {"--snapshot", shot + "=window.png"});
    headlessArgs.insert(headlessArgs.end(), {"--snapshot-scale", "3", "--snapshot", shot + "=headless.png"});
    setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    pid = StartProgram(INTRO_BINARY, windowArgs, dir);
    unsetenv("SDL_RENDER_DRIVER");
    if (c.atTheEnd) {
        // The last screen stays in the window until it is closed.
        for (int waited = 0; waited < 30000 && ReadWholeFile(dir + "/window.png").empty(); waited += 20) usleep(20000);
        ASSERT_FALSE(ReadWholeFile(dir + "/window.png").empty()) << ReadWholeFile(dir + "/.stderr");
        ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " 'KORVEL - the show has ended: press a key or close the window'").c_str()), 0);
    }
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    const ProgramRun headless = RunProgram(INTRO_BINARY, headlessArgs, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;

    Picture window, expected;
    ASSERT_TRUE(ReadPng(dir + "/window.png", window));
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    ASSERT_EQ(window.width, 960u);
    ASSERT_EQ(window.height, 720u);
    ASSERT_EQ(expected.width, window.width);
    ASSERT_EQ(expected.height, window.height);
    EXPECT_EQ(DifferingPixels(window, expected), 0u);
}

INSTANTIATE_TEST_SUITE_P(RealTime, WindowDrawing,
                         ::testing::Values(DrawingCase{"GraphicsThroughARenderer", "software", false},
                                           DrawingCase{"TextAtTheEndThroughARenderer", "software", true}),
                         RowName());

// The sound device's clock drives the machine, and every register write reaches
// the chip before its samples are made: the window plays the headless audio.
TEST_F(RealTimeRun, SoundIsTheHeadlessAudioSampleForSample) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/played.raw").c_str(), 1);
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "700"}, dir);
    const int code = WaitForProgram(pid, 30000);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(RunProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "700", "--wav", "show.wav"}, dir).exitCode, 0);

    const std::string played = ReadWholeFile(dir + "/played.raw");
    const std::string wav = ReadWholeFile(dir + "/show.wav");
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::string expected = wav.substr(data + 8);
    // Ten seconds of sound; the last moments of the window's are its fade to silence.
    ASSERT_GT(played.size(), 2u * 49716 * 9);
    const size_t compared = std::min(played.size(), expected.size()) - 2 * 2000;
    size_t firstDifference = 0;
    while (firstDifference < compared && played[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, compared) << "the sound parts from the headless audio at sample " << firstDifference / 2;
    EXPECT_NE(played.find_first_not_of('\0'), std::string::npos);
}

TEST_F(WindowRun, KeysEndTheRollAndShiftEndsTheShow) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window + " key space");
    ASSERT_TRUE(WaitForTrace(" text\n", 10000));
    Shell("xdotool keydown shift");
    // The final screen stays in the window until a key is pressed.
    EXPECT_FALSE(Shell("timeout 10 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1").empty());
    Shell("xdotool keyup shift");
    EXPECT_EQ(WaitForProgram(pid, 500), -1);
    Shell("xdotool key x");
    const int code = WaitForProgram(pid, 10000);
    EXPECT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
}

TEST_F(WindowRun, ClosingTheWindowEndsTheShowWithCodeZero) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " KORVEL").c_str()), 0);
    EXPECT_EQ(WaitForProgram(pid, 5000), 0);
    // The trace is whole: every line ends.
    const std::string trace = ReadWholeFile(dir + "/trace.txt");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
}

TEST_F(WindowRun, WindowHasTheDesktopEntrysClassAndItsOwnIcon) {
    pid = StartProgram(INTRO_BINARY, {}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    // The desktop entry's StartupWMClass, so that the desktop ties the window to its entry.
    EXPECT_EQ(Shell("xprop -id " + window + " WM_CLASS"), "WM_CLASS(STRING) = \"korvel\", \"korvel\"");
    EXPECT_NE(Shell("xprop -id " + window + " _NET_WM_ICON | head -c 200").find("Icon (64 x 64)"), std::string::npos);
    ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " KORVEL").c_str()), 0);
    EXPECT_EQ(WaitForProgram(pid, 5000), 0);
}

TEST_F(WindowRun, TerminationSignalEndsWithItsCode) {
    pid = StartProgram(INTRO_BINARY, {}, dir);
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
}

TEST_F(WindowRun, NoDisplayNamesTheHeadlessOption) {
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":9999", 1);
    pid = StartProgram(INTRO_BINARY, {"--frames", "3"}, dir);
    const int code = WaitForProgram(pid, 10000);
    setenv("DISPLAY", display.c_str(), 1);  // the tests after this one have the display again
    EXPECT_EQ(code, 1);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}
}  // namespace

namespace {
// The closing screen with the final line stays in the window after the show's end:
// the window's last picture is the headless one of the same scripted run.
TEST_F(RealTimeRun, FinalScreenStaysAndIsTheHeadlessPicture) {
    const std::vector<std::string> script = {"--timer-seed", "12", "--key-at", "20", "--shift-at", "2"};
    std::vector<std::string> windowArgs = script;
    windowArgs.insert(windowArgs.end(), {"--snapshot", "last=window.png"});
    pid = StartProgram(INTRO_BINARY, windowArgs, dir);
    ASSERT_FALSE(Shell("timeout 20 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1").empty())
        << ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(WaitForProgram(pid, 300), -1);  // still standing
    Shell("xdotool key x");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    std::vector<std::string> headlessArgs = script;
    headlessArgs.insert(headlessArgs.end(), {"--snapshot-scale", "3", "--snapshot", "last=headless.png"});
    const ProgramRun headless = RunProgram(INTRO_BINARY, headlessArgs, dir);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    EXPECT_NE(headless.out.find("See you next time!"), std::string::npos) << headless.out;
    Picture window, expected;
    ASSERT_TRUE(ReadPng(dir + "/window.png", window));
    ASSERT_TRUE(ReadPng(dir + "/headless.png", expected));
    ASSERT_EQ(window.width, expected.width);
    ASSERT_EQ(window.height, expected.height);
    EXPECT_EQ(DifferingPixels(window, expected), 0u);
}

// Frames far too fast for the host: the frames come slower, and the machine's
// clock keeps to real time, with the sound device's clock and with real time
// alone. What the run promises is that its clock is never ahead of real time
// and never further behind than the catch-up bound, at each point where it
// paces itself; it writes its trace out at each of them. So the test takes the
// moments of those writes (the file's change time) with the machine time of
// the last frame written, instead of a rate at moments of its own, which a
// busy machine would put late.
struct TempoCase {
    const char* name;
    const char* audioDriver;   // nullptr: no sound device
};

class TempoRun : public RealTimeRun, public ::testing::WithParamInterface<TempoCase> {};

// The run may fall this far behind real time before its clock is moved up (machine/run/run.cpp).
constexpr double CatchUpSeconds = 0.025;
// What the moments read here add to it: a frame's work between the catch-up and
// the trace's write, and the file times' grain. With a device, one of its
// buffers too: its clock moves a buffer at a time, when the driver asks for one.
constexpr double MomentSeconds = 0.025;
constexpr double MachineHz = 1193182.0;
constexpr double TicksPerSecond = MachineHz / 65536;

struct Moment {
    double wall;      // seconds, when the file was last written
    uint64_t value;   // what the file said then: the machine time of its last frame, or its size
};

double ChangeTime(const struct stat& info) { return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec * 1e-9; }

// The file's last write and its size, or false while it is not there.
bool FileMoment(const std::string& path, Moment& moment) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    moment = {ChangeTime(info), static_cast<uint64_t>(info.st_size)};
    return true;
}

// The trace's last write and the machine time of the last whole frame line in
// it, read between two looks at the file that agree; false while there is none.
bool TraceMoment(const std::string& path, Moment& moment) {
    struct stat before, after;
    if (stat(path.c_str(), &before) != 0 || before.st_size == 0) return false;
    std::ifstream in(path, std::ios::binary);
    const std::streamoff tail = std::min<std::streamoff>(before.st_size, 65536);
    in.seekg(before.st_size - tail);
    std::string text(static_cast<size_t>(tail), '\0');
    in.read(text.data(), tail);
    if (stat(path.c_str(), &after) != 0 || after.st_size != before.st_size || ChangeTime(after) != ChangeTime(before) ||
        in.gcount() != tail)
        return false;
    const size_t end = text.rfind('\n');
    const size_t line = end == std::string::npos ? std::string::npos : text.rfind("\nframe ", end - 1);
    unsigned long long frame = 0, time = 0;
    if (line == std::string::npos || std::sscanf(text.c_str() + line + 1, "frame %llu %llu", &frame, &time) != 2) return false;
    moment = {ChangeTime(before), time};
    return true;
}

// Real time at a wall-clock moment, in seconds: the wall clock's own, or the
// device's, told by the samples it had written to its file by then.
double DeviceSeconds(const std::vector<Moment>& played, double wall) {
    for (size_t i = 1; i < played.size(); ++i)
        if (played[i].wall >= wall) {
            const Moment& a = played[i - 1];
            const Moment& b = played[i];
            const double part = b.wall > a.wall ? (wall - a.wall) / (b.wall - a.wall) : 1.0;
            return (static_cast<double>(a.value) + part * static_cast<double>(b.value - a.value)) / 2 / 49716;
        }
    return -1;
}

TEST_P(TempoRun, TicksKeepRealTimeWhenFramesAreSlow) {
    const bool device = GetParam().audioDriver != nullptr;
    if (device) {
        setenv("SDL_AUDIODRIVER", GetParam().audioDriver, 1);
        setenv("SDL_DISKAUDIOFILE", (dir + "/played.raw").c_str(), 1);
    }
    pid = StartProgram(INTRO_BINARY, {"--fps", "20000", "--trace", "trace.txt"}, dir);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    usleep(1000000);
    const std::string tracePath = LiveTracePath(dir, "trace.txt");
    std::vector<Moment> written, played;
    Moment m;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
        if (TraceMoment(tracePath, m) && (written.empty() || m.wall > written.back().wall)) written.push_back(m);
        if (device && FileMoment(dir + "/played.raw", m) && (played.empty() || m.wall > played.back().wall)) played.push_back(m);
        usleep(2000);
    }
    const std::string trace = LiveTrace();
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
    ASSERT_GT(written.size(), 100u) << "the trace was hardly written";

    // How far the machine's clock is behind real time at each write, but for a
    // constant: real time starts when the window stands, a moment the test does not see.
    std::vector<double> behind;
    double firstReal = -1, lastReal = -1;
    uint64_t firstMachine = 0, lastMachine = 0;
    for (const Moment& w : written) {
        const double real = device ? DeviceSeconds(played, w.wall) : w.wall;
        if (real < 0) continue;
        if (firstReal < 0) {
            firstReal = real;
            firstMachine = w.value;
        }
        lastReal = real;
        lastMachine = w.value;
        behind.push_back(real - static_cast<double>(w.value) / MachineHz);
    }
    ASSERT_GT(lastReal - firstReal, 9.0) << "too few moments";
    // The device's buffer: what most of its writes add to its file.
    std::vector<uint64_t> steps;
    for (size_t i = 1; i < played.size(); ++i) steps.push_back(played[i].value - played[i - 1].value);
    std::sort(steps.begin(), steps.end());
    const double buffer = steps.empty() ? 0 : static_cast<double>(steps[steps.size() / 2]) / 2 / 49716;
    const double allowed = CatchUpSeconds + MomentSeconds + buffer;
    const auto [least, most] = std::minmax_element(behind.begin(), behind.end());
    EXPECT_LE(*most - *least, allowed)
        << "how far the machine's clock fell behind real time changed by this much, in seconds, over "
        << behind.size() << " writes of the trace";

    // Each tick ends with the end-of-interrupt write to the controller: they keep the machine's time, and so real time.
    size_t ticks = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long time = 0;
        if (line.size() > 7 && line.compare(line.size() - 7, 7, " 020 20") == 0 && std::sscanf(line.c_str(), "port %llu", &time) == 1 &&
            time > firstMachine && time <= lastMachine)
            ++ticks;
    }
    const double machineSeconds = static_cast<double>(lastMachine - firstMachine) / MachineHz;
    EXPECT_NEAR(static_cast<double>(ticks), machineSeconds * TicksPerSecond, 1.0) << "ticks in " << machineSeconds << " s of machine time";
    EXPECT_NEAR(static_cast<double>(ticks), (lastReal - firstReal) * TicksPerSecond, 1.0 + allowed * TicksPerSecond)
        << "ticks in " << lastReal - firstReal << " s of real time";
}

INSTANTIATE_TEST_SUITE_P(RealTime, TempoRun,
                         ::testing::Values(TempoCase{"SoundDevice", "disk"}, TempoCase{"NoSoundDevice", nullptr}),
                         RowName());
}  // namespace

namespace {
// Shift, Ctrl, Alt and the lock keys alone put no keystroke in the queue, so the
// credit roll goes on; a letter does end it. A lock key lights its light at once,
// as the keyboard's firmware did, without waiting for the program.
TEST_F(WindowRun, ShiftStateKeysAloneDoNotEndTheRoll) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window);
    for (const char* key : {"shift", "Shift_R", "ctrl", "Control_R", "alt", "Caps_Lock", "Num_Lock", "Scroll_Lock"})
        Shell(std::string("xdotool key ") + key);
    EXPECT_TRUE(WaitForTrace("\nlights ", 3000)) << "a lock key's light did not follow at once";
    // With a keystroke waiting, the rest of the list runs out at a frame a line and the text mode follows.
    EXPECT_FALSE(WaitForTrace(" text\n", 3000));
    // The desktop's lock states as they were.
    for (const char* key : {"Caps_Lock", "Num_Lock", "Scroll_Lock"}) Shell(std::string("xdotool key ") + key);
    Shell("xdotool key a");
    EXPECT_TRUE(WaitForTrace(" text\n", 10000));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
}
}  // namespace

namespace {
// --- Every end of a run in a window leaves whole files ---------------------

constexpr const char* EndedTitle = "KORVEL - the show has ended: press a key or close the window";

// Close: as the window manager's close button; Destroy: the window destroyed under
// the program (`xdotool windowclose`), which Xlib reports as protocol errors.
enum class Act { Nothing, Close, Destroy, Key, Signal };

struct WindowEndCase {
    const char* name;
    std::vector<std::string> args;   // besides the three files
    Act act = Act::Nothing;
    const char* progress = "";       // acts once the live trace holds this; "" at the ended screen
    int signal = 0;
    int code = 0;
    size_t complaints = 0;           // lines on stderr, the notice of no sound aside
    const char* renderDriver = nullptr;  // SDL_RENDER_DRIVER: drawn through that renderer
    const char* keys = "x";          // what Act::Key types, as xdotool names the keys
};

class WindowEnd : public WindowRun, public ::testing::WithParamInterface<WindowEndCase> {};

TEST_P(WindowEnd, ExitsWithItsCodeAndLeavesWholeFiles) {
    const WindowEndCase& c = GetParam();
    std::vector<std::string> args = {"--wav", "show.wav", "--dro", "show.dro", "--trace", "trace.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.renderDriver != nullptr) setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    pid = StartProgram(INTRO_BINARY, args, dir);
    unsetenv("SDL_RENDER_DRIVER");
    std::string window;
    if (c.act != Act::Nothing) {
        if (*c.progress != '\0') {
            ASSERT_TRUE(WaitForTrace(c.progress, 30000)) << ReadWholeFile(dir + "/.stderr");
        } else {
            window = Shell("timeout 30 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1");
            ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
        }
    }
    switch (c.act) {
        case Act::Nothing: break;
        case Act::Close:
            ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " '" + (window.empty() ? "KORVEL" : EndedTitle) + "'").c_str()), 0);
            break;
        case Act::Destroy:
            if (window.empty()) window = WaitForWindow();
            ASSERT_FALSE(window.empty());
            Shell("xdotool windowclose " + window);
            break;
        case Act::Key:
            if (window.empty()) window = WaitForWindow();
            ASSERT_FALSE(window.empty());
            Shell("xdotool windowfocus --sync " + window + " key --delay 100 " + c.keys);
            break;
        case Act::Signal: kill(pid, c.signal); break;
    }
    const int code = WaitForProgram(pid, 30000);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(code, c.code) << err;
    EXPECT_EQ(Complaints(err).size(), c.complaints) << err;
    if (c.code == 1) {
        // Each output stands alone: the one that failed is not named, and the
        // others are whole (or, when the run was refused at the start, not there).
        struct stat info;
        for (const char* file : {"/x.png", "/x.bin"}) EXPECT_NE(stat((dir + file).c_str(), &info), 0) << file;
        EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
        if (stat((dir + "/show.wav").c_str(), &info) != 0) {
            for (const char* file : {"/show.dro", "/trace.txt"}) EXPECT_NE(stat((dir + file).c_str(), &info), 0) << file;
            return;
        }
    }
    EXPECT_TRUE(WavIsWhole(dir + "/show.wav"));
    EXPECT_TRUE(DroIsWhole(dir + "/show.dro"));
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

const std::vector<std::string> EndsBySelf = {"--key-at", "10", "--shift-at", "1"};
std::vector<std::string> EndsBySelfAnd(std::vector<std::string> more) {
    more.insert(more.begin(), EndsBySelf.begin(), EndsBySelf.end());
    return more;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WindowEnd,
    ::testing::Values(
        WindowEndCase{"FramesCounted", {"--frames", "200"}},
        WindowEndCase{"ShowExitThenAKey", EndsBySelf, Act::Key},
        WindowEndCase{"ShowExitThenTheWindowClosed", EndsBySelf, Act::Close},
        WindowEndCase{"WindowClosedInTheRoll", {}, Act::Close, "frame 100 "},
        WindowEndCase{"WindowClosedInTheClosing", {"--key-at", "10"}, Act::Close, " text\n"},
        WindowEndCase{"WindowDestroyedInTheRoll", {}, Act::Destroy, "frame 100 ", 0, 0, 1},
        WindowEndCase{"WindowDestroyedAtTheEndedScreen", EndsBySelf, Act::Destroy, "", 0, 0, 1},
        WindowEndCase{"WindowDestroyedThroughARenderer", {}, Act::Destroy, "frame 100 ", 0, 0, 1, "software"},
        WindowEndCase{"SigintInTheRoll", {}, Act::Signal, "frame 100 ", SIGINT, 130},
        WindowEndCase{"SigtermInTheRoll", {}, Act::Signal, "frame 100 ", SIGTERM, 143},
        WindowEndCase{"SighupInTheRoll", {}, Act::Signal, "frame 100 ", SIGHUP, 129},
        WindowEndCase{"SigtermInTheClosing", {"--key-at", "10"}, Act::Signal, " text\n", SIGTERM, 143},
        WindowEndCase{"SigtermAtTheEndedScreen", EndsBySelf, Act::Signal, "", SIGTERM, 143},
        WindowEndCase{"SnapshotCannotBeWritten", {"--frames", "200", "--snapshot", "100=missing/x.png"}, Act::Nothing, "", 0, 1, 1},
        WindowEndCase{"TextMemoryOfARunEndingInGraphics", {"--frames", "100", "--text-memory", "x.bin"}, Act::Nothing, "", 0, 1, 1},
        // A picture of a frame the show never reaches fails at the finish; what ends the last screen keeps the 1.
        WindowEndCase{"FailedAtTheFinishThenAKey", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Key, "", 0, 1, 1},
        WindowEndCase{"FailedAtTheFinishThenTheWindowClosed", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Close, "", 0, 1, 1},
        WindowEndCase{"FailedAtTheFinishThenSigterm", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Signal, "", SIGTERM, 1, 1},
        // Ctrl+F9 quits as a closed window does, paused or not.
        WindowEndCase{"QuitKeyInTheRoll", {}, Act::Key, "frame 100 ", 0, 0, 0, nullptr, "ctrl+F9"},
        WindowEndCase{"QuitKeyWhilePaused", {}, Act::Key, "frame 100 ", 0, 0, 0, nullptr, "alt+Pause ctrl+F9"},
        WindowEndCase{"QuitKeyAtTheEndedScreen", EndsBySelf, Act::Key, "", 0, 0, 0, nullptr, "ctrl+F9"},
        WindowEndCase{"QuitKeyAfterAFailedFinish", EndsBySelfAnd({"--snapshot", "99999=x.png"}), Act::Key, "", 0, 1, 1, nullptr, "ctrl+F9"}),
    RowName());

// A window on an X server of its own, which the test can take away; the
// suite's server stays up for the tests after this one.
struct OwnDisplay : WindowEnd {
    int server = -1;
    void TearDown() override {
        StopServer();
        WindowEnd::TearDown();
    }
    // The server's display name, ":N"; empty when it did not start.
    std::string StartServer() {
        server = std::atoi(Shell("cd '" + dir + "' && { Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 " +
                                 "3>display.txt >/dev/null 2>&1 & echo $!; }").c_str());
        for (int waited = 0; server > 0 && waited < 10000; waited += 20) {
            const std::string number = ReadWholeFile(dir + "/display.txt");
            if (!number.empty() && number.back() == '\n') return ":" + number.substr(0, number.size() - 1);
            usleep(20000);
        }
        return {};
    }
    // Not a child of this process: it is gone when it can no longer be signalled.
    void StopServer() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        for (int waited = 0; kill(server, 0) == 0 && waited < 10000; waited += 20) usleep(20000);
        server = -1;
    }
};

// The X server goes away under a running show: the run still finishes its files, with code 1.
TEST_F(OwnDisplay, DisplayGoingAwayFinishesTheFiles) {
    const std::string display = StartServer();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    const std::string suites = std::getenv("DISPLAY");
    setenv("DISPLAY", display.c_str(), 1);
    pid = StartProgram(INTRO_BINARY, {"--wav", "show.wav", "--dro", "show.dro", "--trace", "trace.txt"}, dir);
    setenv("DISPLAY", suites.c_str(), 1);
    ASSERT_TRUE(WaitForTrace("frame 100 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    StopServer();
    const int code = WaitForProgram(pid, 30000);
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(code, 1) << err;
    ASSERT_EQ(Complaints(err).size(), 1u) << err;
    EXPECT_NE(Complaints(err)[0].find("display went away"), std::string::npos) << err;
    EXPECT_TRUE(WavIsWhole(dir + "/show.wav"));
    EXPECT_TRUE(DroIsWhole(dir + "/show.dro"));
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

// --- Screenshots --------------------------------------------------------------

struct Screenshots : WindowRun {
    bool WaitForFile(const std::string& name, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (std::filesystem::exists(dir + "/" + name)) return true;
            usleep(20000);
        }
        return false;
    }
    // Presses Ctrl+F5 in the window and waits for the picture it writes.
    void Press(const std::string& window, const std::string& expected) {
        Shell("xdotool windowfocus --sync " + window + " key ctrl+F5");
        ASSERT_TRUE(WaitForFile(expected, 10000)) << ReadWholeFile(dir + "/.stderr");
        Picture picture;
        ASSERT_TRUE(ReadPng(dir + "/" + expected, picture)) << expected;
        EXPECT_EQ(picture.width, 960u);
        EXPECT_EQ(picture.height, 720u);
    }
    void Close() {
        ASSERT_EQ(std::system((std::string(CLOSE_WINDOW_BINARY) + " KORVEL").c_str()), 0);
        EXPECT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    }
};

TEST_F(Screenshots, CtrlF5TwiceWritesTwoPictures) {
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 20 ", 30000));
    Press(window, "intro-screenshot-1.png");
    Press(window, "intro-screenshot-2.png");
    Close();
    const std::string err = ReadWholeFile(dir + "/.stderr");
    EXPECT_NE(err.find("intro-screenshot-1.png"), std::string::npos) << err;
    EXPECT_NE(err.find("intro-screenshot-2.png"), std::string::npos) << err;
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

TEST_F(Screenshots, CtrlF5NeverTakesTheNameOfAnExistingFile) {
    std::ofstream(dir + "/intro-screenshot-1.png") << "an earlier picture";
    pid = StartProgram(INTRO_BINARY, {"--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 20 ", 30000));
    Press(window, "intro-screenshot-2.png");
    Close();
    EXPECT_EQ(ReadWholeFile(dir + "/intro-screenshot-1.png"), "an earlier picture");
    EXPECT_FALSE(std::filesystem::exists(dir + "/intro-screenshot-3.png"));
}
}  // namespace

namespace {
// --- The run's own options in a window -------------------------------------

// The "kind value" of each trace line of these kinds, without its time: the
// sequence of states, whatever moments a loaded machine gave them.
std::vector<std::string> TraceStates(const std::string& path) {
    std::vector<std::string> states;
    for (const std::string& line : TraceLines(path, "")) {
        if (line.rfind("flags ", 0) != 0 && line.rfind("lights ", 0) != 0) continue;
        const size_t time = line.find(' '), value = line.find(' ', time + 1);
        states.push_back(line.substr(0, time) + line.substr(value));
    }
    return states;
}

// Where Shift is first held in a run's lock states: its first flags line with a Shift bit.
size_t FirstShift(const std::vector<std::string>& states) {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].rfind("flags ", 0) == 0 && (std::stoul(states[i].substr(6), nullptr, 16) & 0x03) != 0) return i;
    return states.size();
}

// The lock states asked for with --locks-on are on in the window as in the
// headless run (the virtual display's keyboard has its locks off): the same
// light show. A window on a loaded machine presents the roll's frames later in
// machine time, so its closing starts later and the lights may take fewer
// turns before the Shift, which comes at another point of their turn: up to
// the Shift, the window's turns are the headless run's first ones.
TEST_F(WindowRun, LocksOnGiveTheHeadlessLightShow) {
    const std::vector<std::string> script = {"--locks-on", "caps,scroll", "--timer-seed", "5", "--key-at", "1", "--shift-at", "14",
                                             "--trace", "trace.txt"};
    pid = StartProgram(INTRO_BINARY, script, dir);
    const std::string window = Shell("timeout 60 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1");
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window + " key x");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    const std::vector<std::string> windowStates = TraceStates(dir + "/trace.txt");
    std::vector<std::string> headlessArgs = script;
    headlessArgs.back() = "headless.txt";
    ASSERT_EQ(RunProgram(INTRO_BINARY, headlessArgs, dir).exitCode, 0);
    const std::vector<std::string> headlessStates = TraceStates(dir + "/headless.txt");
    const size_t windowShift = FirstShift(windowStates), headlessShift = FirstShift(headlessStates);
    ASSERT_LT(headlessShift, headlessStates.size());
    ASSERT_LT(windowShift, windowStates.size());
    const size_t both = std::min(windowShift, headlessShift);
    ASSERT_GE(both, 8u) << "not even the lights' first turn before the Shift";
    EXPECT_EQ(std::vector<std::string>(windowStates.begin(), windowStates.begin() + both),
              std::vector<std::string>(headlessStates.begin(), headlessStates.begin() + both));
}

// --frames bounds a run whose show ends first: the final screen stays until the
// machine time of those frames, then the run ends by itself.
TEST_F(WindowRun, FramesBoundTheFinalScreen) {
    const auto start = std::chrono::steady_clock::now();
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "5", "--key-at", "1", "--shift-at", "14", "--frames", "1400",
                                              "--trace", "trace.txt"}, dir);
    ASSERT_FALSE(Shell("timeout 60 xdotool search --sync --name 'has ended' 2>/dev/null | head -n 1").empty())
        << ReadWholeFile(dir + "/.stderr");
    // 1400 frames at the mode's 70 Hz are 20 s; a loaded machine only takes longer.
    const int code = WaitForProgram(pid, 90000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(code, 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_GE(seconds, 19.5) << "the final screen did not stay until the 1400th frame's time";
    EXPECT_TRUE(TraceIsWhole(dir + "/trace.txt"));
    EXPECT_EQ(Complaints(ReadWholeFile(dir + "/.stderr")), std::vector<std::string>{});
}
}  // namespace

namespace {
// --- The lights' strip ---------------------------------------------------------

// The window as the X server shows it, lights and all.
struct WindowPixels {
    int width = 0, height = 0;
    std::string rgb;
};
WindowPixels GrabWindow(const std::string& title, const std::string& path) {
    WindowPixels pixels;
    if (std::system((std::string(WINDOW_PICTURE_BINARY) + " '" + title + "' '" + path + "'").c_str()) != 0) return pixels;
    const std::string file = ReadWholeFile(path);
    int width = 0, height = 0, maximum = 0, header = 0;
    if (std::sscanf(file.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) != 3 || maximum != 255) return pixels;
    pixels.rgb = file.substr(static_cast<size_t>(header) + 1);
    if (pixels.rgb.size() != static_cast<size_t>(width) * height * 3) return {};
    pixels.width = width;
    pixels.height = height;
    return pixels;
}

// In a window much taller than the picture's 4:3, the lights stay in the strip
// right under the picture, not at the window's bottom edge.
TEST_F(WindowRun, LightsStayRightUnderThePictureInATallWindow) {
    pid = StartProgram(INTRO_BINARY, {}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    // Wholly on the screen, where the server can read it back.
    Shell("timeout 10 xdotool windowmove --sync " + window + " 0 0");
    Shell("timeout 10 xdotool windowsize --sync " + window + " 500 900");
    // A 500x375 picture in the middle of the 884 rows above the strip: rows 254-628.
    constexpr int PictureEnd = 629;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool found = false;
    for (int waited = 0; waited < 10000 && !found; waited += 100) {
        usleep(100000);
        const WindowPixels pixels = GrabWindow("KORVEL", dir + "/window.ppm");
        if (pixels.width != 500 || pixels.height != 900) continue;
        // Below the picture all is black but the three lights.
        left = pixels.width, top = pixels.height, right = -1, bottom = -1;
        for (int y = PictureEnd; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) {
                const size_t i = (static_cast<size_t>(y) * pixels.width + x) * 3;
                if (pixels.rgb[i] == 0 && pixels.rgb[i + 1] == 0 && pixels.rgb[i + 2] == 0) continue;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            }
        found = right >= 0;
    }
    std::remove((dir + "/window.ppm").c_str());
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForProgram(pid, 5000), 128 + SIGTERM);
    ASSERT_TRUE(found) << "no lights below the picture in a 500x900 window";
    // Num, Caps and Scroll, 16x6 each, 5 rows under the picture, ending 8 columns before its right edge.
    EXPECT_EQ(top, PictureEnd + 5);
    EXPECT_EQ(bottom, PictureEnd + 10);
    EXPECT_EQ(left, 500 - 8 - 3 * 22);
    EXPECT_EQ(right, 500 - 8 - 22 + 16 - 1);
}

// Fullscreen asked for where no window manager grants it: SDL takes the
// screen's size, the window keeps its own, and the picture is laid out for the
// window the screen shows, whole, with the lights right under it.
TEST_F(WindowRun, FullscreenNotGrantedShowsTheWholePicture) {
    pid = StartProgram(INTRO_BINARY, {"--fullscreen", "--frames", "280", "--snapshot", "70=window.png"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(Shell("xdotool getwindowgeometry " + window + " | awk '/Geometry/ {print $2}'"), "960x736");
    // The strip under a 960x720 picture: black but for the three lights in their places.
    bool lights = false, strip = false;
    for (int waited = 0; waited < 10000 && !lights; waited += 100) {
        usleep(100000);
        const WindowPixels pixels = GrabWindow("KORVEL", dir + "/window.ppm");
        if (pixels.width != 960 || pixels.height != 736) continue;
        strip = true;
        for (int y = 720; y < 736; ++y)
            for (int x = 0; x < 960; ++x) {
                const size_t i = (static_cast<size_t>(y) * 960 + x) * 3;
                const bool lit = pixels.rgb[i] != 0 || pixels.rgb[i + 1] != 0 || pixels.rgb[i + 2] != 0;
                const bool inLight = y >= 725 && y < 731 && x >= 960 - 8 - 3 * 22 && x < 960 - 8 - 22 + 16 && (x - (960 - 8 - 3 * 22)) % 22 < 16;
                if (lit != inLight) strip = false;
            }
        lights = strip;
    }
    std::remove((dir + "/window.ppm").c_str());
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_TRUE(lights) << "the strip under a 960x720 picture is not where the window shows it";
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + "/window.png", picture));
    EXPECT_EQ(picture.width, 960u);
    EXPECT_EQ(picture.height, 720u);
}

// SDL's software renderer, asked for by name, draws into the window's own
// pixels: no OpenGL rasterizer stands behind them (its driver is never loaded).
TEST_F(WindowRun, SoftwareRendererTakesNoOpenGL) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    pid = StartProgram(INTRO_BINARY, {"--frames", "280", "--trace", "trace.txt"}, dir);
    unsetenv("SDL_RENDER_DRIVER");
    ASSERT_FALSE(WaitForWindow().empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 35 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    const std::string maps = ReadWholeFile("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("_dri.so"), std::string::npos);
    EXPECT_EQ(maps.find("libgallium"), std::string::npos);
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
}
}  // namespace

namespace {
// --- The host's keys and the window's first size -------------------------------

// The frame lines of a trace: each one's machine time, in order.
std::vector<uint64_t> FrameTimes(const std::string& trace) {
    std::vector<uint64_t> times;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long frame = 0, time = 0;
        if (std::sscanf(line.c_str(), "frame %llu %llu", &frame, &time) == 2) times.push_back(time);
    }
    return times;
}

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The window's sound through SDL's disk driver, which takes it at the real rate into a file.
struct SoundRun : WindowRun {
    void Start(const std::vector<std::string>& args) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir + "/played.raw").c_str(), 1);
        pid = StartProgram(INTRO_BINARY, args, dir);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        window = WaitForWindow();
    }
    void Keys(const std::string& keys) { Shell("xdotool windowfocus --sync " + window + " key " + keys); }
    std::string window;
};

// Paused, the machine presents no frame and the speaker gets silence; resumed,
// its clock goes on from where it stood: the time paused is no machine time.
TEST_F(SoundRun, PauseStopsTheClockAndTheSound) {
    Start({"--trace", "trace.txt"});
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 70 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    Keys("alt+Pause");
    ASSERT_FALSE(Shell("timeout 10 xdotool search --sync --name 'KORVEL - paused' 2>/dev/null | head -n 1").empty());
    usleep(500000);  // what was under way when the key came
    const size_t frames = FrameTimes(LiveTrace()).size();
    const size_t played = ReadWholeFile(dir + "/played.raw").size();
    usleep(2000000);
    EXPECT_EQ(FrameTimes(LiveTrace()).size(), frames) << "frames while paused";
    const std::string silence = ReadWholeFile(dir + "/played.raw").substr(played);
    EXPECT_EQ(silence.find_first_not_of('\0'), std::string::npos) << "sound while paused";
    Keys("ctrl+F8");
    ASSERT_FALSE(Shell("timeout 10 xdotool search --sync --name '^KORVEL$' 2>/dev/null | head -n 1").empty());
    for (int waited = 0; waited < 20000 && FrameTimes(LiveTrace()).size() < frames + 35; waited += 20) usleep(20000);
    Keys("ctrl+F9");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    const std::vector<uint64_t> times = FrameTimes(ReadWholeFile(dir + "/trace.txt"));
    ASSERT_GT(times.size(), frames + 35) << "the show did not go on when resumed";
    // Two seconds paused; a loaded machine moves its clock up by far less between two frames.
    uint64_t longest = 0;
    for (size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
    EXPECT_LT(longest, 1193182u) << "the clock jumped over the pause";
}

// The speaker's samples line up with the WAV's only while the machine keeps
// real time: one that falls behind gives the device less than a buffer, and
// silence fills the rest. So this runs alone, and not under ThreadSanitizer.
struct RealTimeSoundRun : SoundRun {
    void SetUp() override {
        if (INTRO_THREAD_SANITIZER) GTEST_SKIP() << "the machine cannot keep real time under ThreadSanitizer";
        SoundRun::SetUp();
    }
};

// The volume and mute keys change what the speaker gets, a step of 10 at a
// time, from --volume on; the WAV keeps the chip's own samples throughout.
TEST_F(RealTimeSoundRun, VolumeKeysChangeTheSpeakerNeverTheWav) {
    Start({"--volume", "30", "--wav", "show.wav", "--trace", "trace.txt"});
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 70 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    for (const char* key : {"ctrl+F12", "ctrl+F10", "ctrl+F10", "--delay 300 ctrl+F11 ctrl+F11", "ctrl+F9"}) {
        usleep(700000);
        Keys(key);
    }
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    const std::string wavFile = ReadWholeFile(dir + "/show.wav");
    ASSERT_TRUE(WavIsWhole(dir + "/show.wav"));
    const std::vector<int16_t> wav = Samples(wavFile.substr(wavFile.find("data") + 8));
    const std::vector<int16_t> speaker = Samples(ReadWholeFile(dir + "/played.raw"));
    // Each loud sample tells the level it was played at; the last moments are the fade at the close.
    std::vector<int> levels;
    const size_t compared = std::min(wav.size(), speaker.size()) - 2000;
    for (size_t i = 0; i < compared; ++i) {
        if (std::abs(wav[i]) < 200) continue;
        int level = -1;
        for (int l = 0; l <= 100 && level < 0; l += 10)
            if (speaker[i] == wav[i] * l / 100) level = l;
        ASSERT_GE(level, 0) << "sample " << i << ": " << speaker[i] << " for the chip's " << wav[i];
        if (levels.empty() || levels.back() != level) levels.push_back(level);
    }
    EXPECT_EQ(levels, (std::vector<int>{30, 40, 0, 40, 30, 20}));
}

// The window's own keys, their Ctrl or Alt included, never reach the machine:
// a window run given them has the shift-and-lock states of the headless run
// of the same show keys (none here); a Ctrl held into a key of the show's reaches it with that key.
struct HostKeysCase {
    const char* name;
    const char* keys;                     // xdotool's words, before the Ctrl+F9 that ends every run
    std::vector<std::string> machineGets; // the states beyond the headless run's
};
class HostKeysInTheTrace : public WindowRun, public ::testing::WithParamInterface<HostKeysCase> {};

TEST_P(HostKeysInTheTrace, AreTheHeadlessRunsStates) {
    const HostKeysCase& c = GetParam();
    pid = StartProgram(INTRO_BINARY, {"--timer-seed", "5", "--trace", "trace.txt"}, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    ASSERT_TRUE(WaitForTrace("frame 20 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    Shell("xdotool windowfocus --sync " + window + " " + c.keys + " sleep 0.3 key ctrl+F9");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    ASSERT_EQ(RunProgram(INTRO_BINARY, {"--timer-seed", "5", "--frames", "140", "--trace", "headless.txt"}, dir).exitCode, 0);
    std::vector<std::string> expected = TraceStates(dir + "/headless.txt");
    expected.insert(expected.end(), c.machineGets.begin(), c.machineGets.end());
    EXPECT_EQ(TraceStates(dir + "/trace.txt"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Window, HostKeysInTheTrace,
    ::testing::Values(HostKeysCase{"Quit", "", {}},
                      HostKeysCase{"PauseAndResume", "key ctrl+F8 sleep 0.3 key ctrl+F8", {}},
                      HostKeysCase{"AltPause", "key alt+Pause sleep 0.3 key alt+Pause", {}},
                      HostKeysCase{"MuteAndUnmute", "key ctrl+F10 ctrl+F10", {}},
                      HostKeysCase{"VolumeDownAndUp", "key ctrl+F11 ctrl+F12", {}},
                      HostKeysCase{"CtrlHeldThroughTwoHostKeys", "keydown ctrl key F11 key F12 keyup ctrl", {}},
                      HostKeysCase{"FullscreenAndBack", "key alt+Return sleep 0.3 key alt+Return", {}},
                      HostKeysCase{"Screenshot", "key ctrl+F5", {}},
                      // Shift ends no roll, so the show's states stay the roll's; each is held longer than the roll's
                      // look at them. The Ctrl comes with the Shift, the key that said it was the show's.
                      HostKeysCase{"CtrlWithAShowKeyIsTheMachines",
                                   "keydown ctrl sleep 0.4 keydown shift sleep 0.4 keyup shift sleep 0.4 keyup ctrl",
                                   {"flags 0106", "flags 0104", "flags 0000"}}),
    RowName());

// The window says what a host key did, in the lights' strip at the picture's
// left: "paused" for as long as the pause, "muted" for a while over it, then
// "paused" again, nothing once resumed. Nothing else of the window changes
// with it, and a picture taken meanwhile has none of it. Xvfb has no window
// manager to make a window fullscreen: a window the screen's size has its layout.
struct SignCase {
    const char* name;
    std::vector<std::string> size;   // the window's options
    uint32_t width, height;          // its size
    const char* renderDriver;        // SDL_RENDER_DRIVER; nullptr: the window's own pixels
};
class WindowSign : public WindowRun, public ::testing::WithParamInterface<SignCase> {};

// The picture with a box of it made black.
Picture Blanked(Picture picture, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    for (uint32_t row = y; row < y + height && row < picture.height; ++row)
        for (uint32_t column = x; column < x + width && column < picture.width; ++column)
            for (int c = 0; c < 3; ++c) picture.rgb[(static_cast<size_t>(row) * picture.width + column) * 3 + c] = 0;
    return picture;
}

bool Black(const Picture& picture) { return std::all_of(picture.rgb.begin(), picture.rgb.end(), [](uint8_t v) { return v == 0; }); }

TEST_P(WindowSign, ShowsWhatTheKeyDidAndNothingElse) {
    const SignCase& c = GetParam();
    std::vector<std::string> args = c.size;
    args.insert(args.end(), {"--timer-seed", "5", "--trace", "trace.txt"});
    if (c.renderDriver != nullptr) setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    pid = StartProgram(INTRO_BINARY, args, dir);
    unsetenv("SDL_RENDER_DRIVER");
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    Shell("timeout 10 xdotool windowmove --sync " + window + " 0 0");
    ASSERT_TRUE(WaitForTrace("frame 70 ", 30000)) << ReadWholeFile(dir + "/.stderr");
    const std::string paused = "KORVEL - paused: Alt+Pause or Ctrl+F8 resumes", muted = "KORVEL - muted: Ctrl+F10 for sound";
    auto grab = [&](const std::string& title) {
        Picture picture;
        if (std::system((std::string(WINDOW_PICTURE_BINARY) + " '" + title + "' '" + dir + "/w.ppm'").c_str()) == 0)
            ReadPpm(dir + "/w.ppm", picture);
        std::remove((dir + "/w.ppm").c_str());
        return picture;
    };
    auto keys = [&](const std::string& words) { Shell("xdotool windowfocus --sync " + window + " " + words + " sleep 0.3"); };
    const Picture running = grab("KORVEL");
    keys("key ctrl+F8");
    const Picture pausedSign = grab(paused);
    keys("key ctrl+F5");
    keys("key ctrl+F10");
    const Picture mutedSign = grab(paused);
    usleep(2200000);
    const Picture pausedAgain = grab(paused);
    keys("key ctrl+F8");
    const Picture resumed = grab(muted);
    keys("key ctrl+F9");
    ASSERT_EQ(WaitForProgram(pid, 10000), 0) << ReadWholeFile(dir + "/.stderr");
    for (const Picture* p : {&running, &pausedSign, &mutedSign, &pausedAgain, &resumed}) {
        ASSERT_EQ(p->width, c.width);
        ASSERT_EQ(p->height, c.height);
    }
    // The picture's box as the window lays it out, the strip under it, the sign's half of the strip.
    const uint32_t pictureHeight = std::min(c.height - 16, c.width * 3 / 4), pictureWidth = pictureHeight * 4 / 3;
    const uint32_t x = (c.width - pictureWidth) / 2, y = (c.height - 16 - pictureHeight) / 2, strip = y + pictureHeight;
    auto sign = [&](const Picture& p) { return CutOut(p, x, strip, pictureWidth / 2, 16); };
    EXPECT_TRUE(Black(sign(running))) << "a sign before any key";
    EXPECT_FALSE(Black(sign(pausedSign))) << "no sign while paused";
    EXPECT_TRUE(Black(sign(resumed))) << "a sign after the resume";
    // Outside the picture and the sign's place, the strip stays as it was (the lights).
    EXPECT_EQ(DifferingPixels(Blanked(Blanked(pausedSign, x, y, pictureWidth, pictureHeight), x, strip, pictureWidth / 2, 16),
                              Blanked(Blanked(running, x, y, pictureWidth, pictureHeight), x, strip, pictureWidth / 2, 16)),
              0u);
    // Paused, the picture stands: "muted" changes the sign's place alone, and "paused" comes back.
    EXPECT_GT(DifferingPixels(sign(mutedSign), sign(pausedSign)), 0u) << "Ctrl+F10 said nothing";
    EXPECT_EQ(DifferingPixels(Blanked(mutedSign, x, strip, pictureWidth / 2, 16), Blanked(pausedSign, x, strip, pictureWidth / 2, 16)), 0u);
    EXPECT_EQ(DifferingPixels(pausedAgain, pausedSign), 0u);
    // Ctrl+F5's picture, taken with the sign up, is the picture alone.
    Picture screenshot;
    ASSERT_TRUE(ReadPng(dir + "/intro-screenshot-1.png", screenshot)) << ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(DifferingPixels(screenshot, CutOut(pausedSign, x, y, pictureWidth, pictureHeight)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSign,
                         ::testing::Values(SignCase{"InItsFirstSize", {}, 960, 736, nullptr},
                                           SignCase{"ScreenSized", {"--window-size", "1280x1024"}, 1280, 1024, nullptr},
                                           SignCase{"ThroughARenderer", {}, 960, 736, "software"}),
                         RowName());

struct FirstSizeCase {
    const char* name;
    std::vector<std::string> option;
    int width, height;    // the window's
};
class FirstSize : public WindowRun, public ::testing::WithParamInterface<FirstSizeCase> {};

// The window opens at the size asked for, the picture the largest 4:3 in it above the lights' strip.
TEST_P(FirstSize, OpensAtThatSize) {
    const FirstSizeCase& c = GetParam();
    std::vector<std::string> args = c.option;
    args.insert(args.end(), {"--frames", "100", "--snapshot", "10=window.png"});
    pid = StartProgram(INTRO_BINARY, args, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    const std::string geometry = Shell("xdotool getwindowgeometry " + window + " | awk '/Geometry/ {print $2}'");
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(geometry, std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + "/window.png", picture));
    const int pictureHeight = std::min(c.height - 16, c.width * 3 / 4);
    EXPECT_EQ(picture.width, static_cast<uint32_t>(pictureHeight * 4 / 3));
    EXPECT_EQ(picture.height, static_cast<uint32_t>(pictureHeight));
}

INSTANTIATE_TEST_SUITE_P(Window, FirstSize,
                         ::testing::Values(FirstSizeCase{"ScaleTwo", {"--scale", "2"}, 640, 496},
                                           FirstSizeCase{"WindowSize", {"--window-size", "800x616"}, 800, 616}),
                         RowName());
}  // namespace

namespace {
// On a 1920x1080 screen (its own CTest, window_fits_the_screen), a first size
// larger than the screen opens at the largest whole scale that fits, inside
// the screen, saying so in one line; one that fits opens as asked, silently.
struct FullHdCase {
    const char* name;
    std::vector<std::string> option;
    const char* geometry;   // the window's
    const char* said;       // the one line, or "" for none
};
class FullHdScreen : public WindowRun, public ::testing::WithParamInterface<FullHdCase> {};

TEST_P(FullHdScreen, FirstWindowIsInsideTheScreen) {
    const FullHdCase& c = GetParam();
    if (Shell("xdotool getdisplaygeometry") != "1920 1080") GTEST_SKIP() << "the display is not 1920x1080";
    std::vector<std::string> args = c.option;
    args.insert(args.end(), {"--frames", "140"});
    pid = StartProgram(INTRO_BINARY, args, dir);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadWholeFile(dir + "/.stderr");
    const std::string place = Shell("xdotool getwindowgeometry " + window + " | awk '/Position/ {print $2} /Geometry/ {print $2}' | tr '\\n' ' '");
    ASSERT_EQ(WaitForProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    int x = -1, y = -1, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(place.c_str(), "%d,%d %dx%d", &x, &y, &width, &height), 4) << place;
    EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), c.geometry);
    EXPECT_TRUE(x >= 0 && y >= 0 && x + width <= 1920 && y + height <= 1080) << place;
    std::vector<std::string> said = Complaints(ReadWholeFile(dir + "/.stderr"));
    EXPECT_EQ(said, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Window, FullHdScreen,
    ::testing::Values(
        FullHdCase{"ScaleEight", {"--scale", "8"}, "1280x976",
                   "intro: the window opens at 1280x976 (--scale 4): --scale 8 is larger than the screen's usable 1920x1080"},
        FullHdCase{"EightK", {"--window-size", "7680x4320"}, "1280x976",
                   "intro: the window opens at 1280x976 (--scale 4): --window-size 7680x4320 is larger than the screen's usable 1920x1080"},
        FullHdCase{"ScaleFourFits", {"--scale", "4"}, "1280x976", ""}),
    RowName());
}  // namespace
