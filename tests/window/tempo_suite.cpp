// The window keeps the show's pace: the final screen stays, and the timer's
// ticks keep real time when frames are slow.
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
#include "window/window_run.h"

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
