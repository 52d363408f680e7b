// Recording the show to a video through ffmpeg.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/output_checks.h"
#include "support/png_pixels.h"

namespace {
std::string Probe(const std::string& file, const char* entries) {
    const std::string command = std::string("ffprobe -v error -show_entries ") + entries + " -of csv=p=0 '" + file + "'";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[256];
    while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    if (p != nullptr) pclose(p);
    return out;
}

struct Recording : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
};

TEST_F(Recording, VideoHasEveryFrameAt4To3WithTheSound) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "show.mkv", "--frames", "140"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(dir + "/show.mkv", "stream=codec_type,width,height,avg_frame_rate"),
              "video,960,720,70/1\naudio,0/0\nsubtitle,N/A,N/A,0/0\n");
    const double seconds = std::stod(Probe(dir + "/show.mkv", "format=duration"));
    EXPECT_NEAR(seconds, 2.0, 0.05);
}

TEST_F(Recording, ClosingScreenIsRecordedToo) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "end.mp4", "--key-at", "10", "--shift-at", "1.5"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The roll ends after 54 frames; the closing then runs until its cycle after 1.5 s
    // has ended, and the final screen is held for three seconds.
    const double seconds = std::stod(Probe(dir + "/end.mp4", "format=duration"));
    EXPECT_GT(seconds, 4.5);
    EXPECT_LT(seconds, 5.5);
}

TEST_F(Recording, MissingFfmpegIsOneLineAndExitCodeOne) {
    const std::string command = "cd '" + dir + "' && PATH=/nonexistent '" + INTRO_BINARY +
                                "' --record show.mp4 --frames 10 2>err.txt; echo $?";
    FILE* p = popen(command.c_str(), "r");
    char buffer[64] = {};
    ASSERT_NE(fgets(buffer, sizeof buffer, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::string(buffer), "1\n");
    const std::string err = ReadWholeFile(dir + "/err.txt");
    EXPECT_NE(err.find("ffmpeg"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}
}  // namespace

namespace {
// The recording ends on the final screen, final line and all: its last frame, decoded,
// is the headless picture of the run's end within the codec's error.
TEST_F(Recording, LastFrameShowsTheFinalScreen) {
    const std::vector<std::string> script = {"--timer-seed", "4", "--key-at", "20", "--shift-at", "1.5"};
    std::vector<std::string> args = script;
    args.insert(args.end(), {"--record", "end.mkv"});
    const ProgramRun run = RunProgram(INTRO_BINARY, args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    args = script;
    args.insert(args.end(), {"--snapshot-scale", "3", "--snapshot", "last=end.png"});
    ASSERT_EQ(RunProgram(INTRO_BINARY, args, dir).exitCode, 0);
    const std::string decode = "cd '" + dir + "' && ffmpeg -v error -sseof -0.2 -i end.mkv -f rawvideo -pix_fmt rgb24 -y last.rgb";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const std::string frames = ReadWholeFile(dir + "/last.rgb");
    Picture expected;
    ASSERT_TRUE(ReadPng(dir + "/end.png", expected));
    ASSERT_GE(frames.size(), expected.rgb.size());
    ASSERT_EQ(frames.size() % expected.rgb.size(), 0u);
    const std::string last = frames.substr(frames.size() - expected.rgb.size());
    // The 22nd of the 25 text rows holds the final line: it is lit, and the video shows it.
    const size_t top = 21 * 720 / 25, bottom = 22 * 720 / 25;
    uint64_t lit = 0, difference = 0, count = 0;
    for (size_t y = top; y < bottom; ++y)
        for (size_t i = y * 960 * 3; i < (y + 1) * 960 * 3; ++i) {
            lit += expected.rgb[i] > 128;
            difference += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<uint8_t>(last[i])) - expected.rgb[i]));
            ++count;
        }
    EXPECT_GT(lit, 1000u) << "the final line is not in the headless picture";
    EXPECT_LT(static_cast<double>(difference) / static_cast<double>(count), 8.0) << "mean difference per colour byte";
}
}  // namespace

// --- The encoder never has the last word --------------------------------------
// Fake ffmpeg programs first on PATH, each a fault of the encoder; the run ends
// with its code and one line of ours, nothing of ffmpeg's, no encoder or helper
// of it left running, and the earlier video still there unless a new whole one
// replaced it.
namespace {
// A run that should end in seconds; far past that it is taken to hang.
constexpr int EncoderRunMs = 30000;

// Running, not only a zombie that its new parent has not reaped yet.
bool Alive(int pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

struct EncoderCase {
    const char* name;
    const char* script;                // the fake ffmpeg's shell script; nullptr: no ffmpeg at all on PATH
    int code;
    std::vector<std::string> said;     // what the one line holds
    std::vector<std::string> unsaid{}; // what nothing on stderr holds
    bool replaced = false;             // the new video took the earlier one's place
};


const EncoderCase EncoderCases[] = {
    {"Missing", nullptr, 1, {"ffmpeg", "not installed"}},
    {"FailsAtOnce", "echo 'Unknown encoder libx264' >&2; exit 1", 1, {"ffmpeg", "show.mp4", "Unknown encoder libx264"}},
    {"StopsTakingTheStream", "exec sleep 120", 1, {"ffmpeg", "stopped"}},
    // What Debian's ffmpeg says into a full disk, staying alive afterwards.
    {"FullDisk",
     "echo 'Could not write header for output file #0 (incorrect codec parameters ?): No space left on device' >&2\n"
     "echo 'Error initializing output stream 0:1 -- ' >&2\nexec sleep 120",
     1, {"show.mp4", "No space left on device"}, {"Could not write header", "Error initializing"}},
    {"TakesEveryFrameButNeverExits", "cat <&3 >/dev/null & cat >/dev/null; wait; exec sleep 120", 1,
     {"ffmpeg", "show.mp4", "finish"}},
    {"ExitsZeroWithoutWriting", "cat <&3 >/dev/null & cat >/dev/null; wait; exit 0", 1, {"show.mp4", "MP4"}},
    {"WritesHalfAFile", "cat <&3 >/dev/null & cat >/dev/null; wait\nfor a; do out=$a; done\n"
                        "printf '\\000\\000\\000\\040ftypisom' > \"${out#file:}\"; exit 0", 1, {"show.mp4", "MP4"}},
    // A whole video, but not the one sent: half a second of one colour.
    {"WritesAShortVideo", "cat <&3 >/dev/null & cat >/dev/null; wait\nfor a; do out=$a; done\n"
                          "/usr/bin/ffmpeg -v error -f lavfi -i color=s=64x48:r=70:d=0.5 -f mp4 -y \"$out\"",
     1, {"show.mp4", "35 frames of the 140 sent", "nothing replaced"}},
    // ffmpeg's words and the file's bytes are shown, never sent to the terminal raw.
    {"SaysControlBytes", "printf '\\033]0;pwned\\007 went wrong\\n' >&2; exit 1", 1, {"show.mp4", "\\x1B]0;pwned\\x07 went wrong"},
     {"\x1b", "\a"}},
    {"WritesABoxOfControlBytes", "cat <&3 >/dev/null & cat >/dev/null; wait\nfor a; do out=$a; done\n"
                                 "printf '\\000\\000\\000\\020ftypisom\\000\\000\\000\\000\\000\\000\\001\\000\\000\\033[m' > \"${out#file:}\"",
     1, {"show.mp4", "inside its \\x00\\x1B[m box"}, {"\x1b"}},
    // A helper of the encoder's own, holding the error stream it was given.
    {"HelperOfAStoppedEncoder", "sleep 120 & echo $! > helper.pid\nexec sleep 120", 1, {"ffmpeg", "stopped"}},
    {"HelperOfAnEncoderThatWorks", "sleep 120 & echo $! > helper.pid\nexec /usr/bin/ffmpeg \"$@\"", 0,
     {"wrote show.mp4", "140 frames"}, {}, true},
};

class Encoder : public ::testing::TestWithParam<EncoderCase> {
protected:
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    int pid = -1;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
    void TearDown() override {
        if (pid > 0) FinishProgram(pid, 0);
        // A fake or a helper that outlived the test would linger for its whole sleep.
        for (const char* file : {"/ffmpeg.pid", "/helper.pid"})
            if (const int left = PidIn(file); Alive(left)) kill(left, SIGKILL);
    }
    int PidIn(const char* file) {
        const std::string text = ReadWholeFile(dir + file);
        return text.empty() ? -1 : std::atoi(text.c_str());
    }
    // PATH with a fake ffmpeg running `script` first; nullptr: a PATH without one.
    std::string FakeFfmpeg(const char* script) {
        if (script == nullptr) return "/nonexistent";
        mkdir((dir + "/bin").c_str(), 0755);
        std::ofstream(dir + "/bin/ffmpeg") << "#!/bin/sh\necho $$ > '" << dir << "/ffmpeg.pid'\ncd '" << dir << "'\n"
                                           << script << "\n";
        chmod((dir + "/bin/ffmpeg").c_str(), 0755);
        return dir + "/bin:" + std::getenv("PATH");
    }
    int Run(const std::vector<std::string>& args, const std::string& path, int limitMs = EncoderRunMs) {
        StartWith how;
        how.path = path;
        pid = StartProgram(INTRO_BINARY, args, dir, how);
        const int code = FinishProgram(pid, limitMs);
        pid = -1;
        return code;
    }
    std::string Err() { return ReadWholeFile(dir + "/.stderr"); }
};

TEST_P(Encoder, EndsTheRunWithOneLineOfOursAndLeavesNothingRunning) {
    const EncoderCase& c = GetParam();
    const std::string earlier = "an earlier video";
    std::ofstream(dir + "/show.mp4") << earlier;
    EXPECT_EQ(Run({"--record", "show.mp4", "--frames", "140"}, FakeFfmpeg(c.script)), c.code) << Err();
    const std::vector<std::string> lines = Lines(Err());
    ASSERT_EQ(lines.size(), 1u) << Err();
    for (const std::string& s : c.said) EXPECT_NE(lines[0].find(s), std::string::npos) << lines[0];
    for (const std::string& s : c.unsaid) EXPECT_EQ(lines[0].find(s), std::string::npos) << lines[0];
    if (c.replaced) {
        EXPECT_NE(Probe(dir + "/show.mp4", "stream=codec_type"), "") << "not a video";
    } else {
        EXPECT_EQ(ReadWholeFile(dir + "/show.mp4"), earlier) << "the earlier video was not kept";
    }
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
    if (c.script != nullptr) {
        ASSERT_GT(PidIn("/ffmpeg.pid"), 0) << "the fake encoder never ran";
        EXPECT_FALSE(Alive(PidIn("/ffmpeg.pid"))) << "the encoder is still running";
    }
    if (std::string(c.script != nullptr ? c.script : "").find("helper.pid") != std::string::npos) {
        ASSERT_GT(PidIn("/helper.pid"), 0) << "the helper never started";
        EXPECT_FALSE(Alive(PidIn("/helper.pid"))) << "the encoder's helper is still running";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Encoder, ::testing::ValuesIn(EncoderCases), RowName());

// An encoder that goes on working after the last frame is waited for, and one
// Ctrl+C there lets it finish: the video is named, and the code is the signal's.
TEST_F(Encoder, OneCtrlCLetsAWorkingEncoderFinish) {
    const std::string earlier = "an earlier video";
    std::ofstream(dir + "/show.mp4") << earlier;
    StartWith how;
    // The real encoder, then two seconds of work that writes nothing of the video.
    how.path = FakeFfmpeg("/usr/bin/ffmpeg \"$@\" || exit $?; : > encoded\n"
                          "i=0; while [ $i -lt 20 ]; do echo working > /dev/null; sleep 0.1; i=$((i + 1)); done");
    pid = StartProgram(INTRO_BINARY, {"--record", "show.mp4", "--frames", "140"}, dir, how);
    struct stat info;
    for (int waited = 0; stat((dir + "/encoded").c_str(), &info) != 0 && waited < EncoderRunMs; waited += 10) usleep(10000);
    ASSERT_EQ(stat((dir + "/encoded").c_str(), &info), 0) << "the encoder never finished encoding";
    usleep(300000);  // well into the wait for the encoder
    kill(-pid, SIGINT);
    const int code = FinishProgram(pid, EncoderRunMs);
    pid = -1;
    EXPECT_EQ(code, 130) << Err();
    const auto lines = Lines(Err());
    ASSERT_EQ(lines.size(), 1u) << Err();
    EXPECT_NE(lines[0].find("wrote show.mp4 (140 frames"), std::string::npos) << lines[0];
    EXPECT_NE(Probe(dir + "/show.mp4", "stream=codec_type"), "") << "the finished video was not named";
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
    EXPECT_FALSE(Alive(PidIn("/ffmpeg.pid"))) << "the encoder is still running";
}

// A second Ctrl+C while the encoder finishes cuts the finish short, and ends the
// encoder with it: it would go on writing into a file that never gets a name.
TEST_F(Encoder, SecondCtrlCEndsTheEncoderToo) {
    const std::string earlier = "an earlier video";
    std::ofstream(dir + "/show.mp4") << earlier;
    StartWith how;
    how.path = FakeFfmpeg(": > started; cat <&3 >/dev/null & cat >/dev/null; wait; : > taken; exec sleep 120");
    pid = StartProgram(INTRO_BINARY, {"--record", "show.mp4"}, dir, how);
    const auto waitFor = [&](const char* file) {
        struct stat info;
        for (int waited = 0; stat((dir + file).c_str(), &info) != 0 && waited < EncoderRunMs; waited += 10) usleep(10000);
        return stat((dir + file).c_str(), &info) == 0;
    };
    ASSERT_TRUE(waitFor("/started")) << "the encoder never started";
    usleep(300000);
    kill(-pid, SIGINT);  // during the show: the run finishes its files
    ASSERT_TRUE(waitFor("/taken")) << "the encoder never took the whole stream";
    kill(-pid, SIGINT);  // during the wait for the encoder
    const int code = FinishProgram(pid, 2000);
    pid = -1;
    EXPECT_EQ(code, 130) << Err();
    EXPECT_EQ(ReadWholeFile(dir + "/show.mp4"), earlier) << "the earlier video was not kept";
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
    const int encoder = PidIn("/ffmpeg.pid");
    for (int waited = 0; Alive(encoder) && waited < 1000; waited += 10) usleep(10000);
    EXPECT_FALSE(Alive(encoder)) << "the encoder is still running";
}

// The progress bar of a whole show's recording counts every frame the video
// will have, the final screen's three seconds too. An encoder that takes the
// stream and writes the smallest MP4 of the show's frames at 70 a second keeps the run quick.
TEST_F(Encoder, ProgressBarCountsTheFinalScreensFramesToo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the whole show is slow under the sanitizers; the bar's count is the same in the plain build";
#endif
    const std::string path = FakeFfmpeg(
        "cat <&3 >/dev/null & cat >/dev/null; wait\nfor a; do out=$a; done\n"
        "printf '\\000\\000\\000\\020ftypisom\\000\\000\\000\\000\\000\\000\\000pmoov\\000\\000\\000h"
        "trak\\000\\000\\000\\140mdia\\000\\000\\000\\040mdhd\\000\\000\\000\\000\\000\\000"
        "\\000\\000\\000\\000\\000\\000\\000\\000\\000F\\000\\0006\\243\\000\\000\\000\\000"
        "\\000\\000\\000\\024hdlr\\000\\000\\000\\000\\000\\000\\000\\000vide\\000\\000\\000"
        "\\044minf\\000\\000\\000\\034stbl\\000\\000\\000\\024stsz\\000\\000\\000\\000\\000"
        "\\000\\000\\000\\000\\0006\\243\\000\\000\\000\\010mdat' > \"${out#file:}\"");
    // A terminal for standard error, where the bar is drawn.
    const std::string command = "cd '" + dir + "' && PATH='" + path + "' script -qfec \"'" + INTRO_BINARY +
                                "' --headless --record show.mp4\" /dev/null 2>&1";
    std::string terminal;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) terminal.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << terminal;
    EXPECT_NE(terminal.find("intro: wrote show.mp4 (13,987 frames, 3:19.8)"), std::string::npos) << terminal;
    std::replace(terminal.begin(), terminal.end(), '\r', '\n');
    size_t bars = 0;
    for (const std::string& line : Lines(terminal)) {
        const size_t slash = line.find('/'), frames = line.find(" frames ");
        if (line.rfind("[", 0) != 0 || slash == std::string::npos || frames == std::string::npos || frames < slash) continue;
        ++bars;
        const uint64_t of = std::stoull(line.substr(slash + 1, frames - slash - 1));
        EXPECT_GE(of, 13985u) << line;
        EXPECT_LE(of, 13987u) << line;
    }
    EXPECT_GT(bars, 0u) << "no progress bar drawn";
}
}  // namespace

// --- The file ------------------------------------------------------------------
namespace {
// The types of an MP4's top-level boxes, in order.
std::vector<std::string> TopLevelBoxes(const std::string& bytes) {
    std::vector<std::string> types;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(bytes[at + i]);
        types.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<uint8_t>(bytes[at + i]);
        }
        if (size < 8) break;
        at += size;
    }
    return types;
}

// A page's player can start before the whole file has come: the index comes first.
TEST_F(Recording, Mp4HasItsIndexBeforeItsMedia) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "show.mp4", "--frames", "70"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> boxes = TopLevelBoxes(ReadWholeFile(dir + "/show.mp4"));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
}

// The video's mode is the one every other output gets from the umask.
TEST_F(Recording, VideoModeFollowsTheUmask) {
    const mode_t mask = umask(027);
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "show.mp4", "--wav", "show.wav", "--frames", "20"}, dir);
    umask(mask);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat video = {}, wav = {};
    ASSERT_EQ(stat((dir + "/show.mp4").c_str(), &video), 0);
    ASSERT_EQ(stat((dir + "/show.wav").c_str(), &wav), 0);
    EXPECT_EQ(video.st_mode & 0777, 0640u);
    EXPECT_EQ(video.st_mode & 0777, wav.st_mode & 0777);
}

struct EndLineCase {
    const char* name;
    std::vector<std::string> args;
    bool song;
    const char* line;     // the last line on stderr
};
const EndLineCase EndLineCases[] = {
    {"TwoSeconds", {"--record", "show.mp4", "--frames", "140"}, true, "intro: wrote show.mp4 (140 frames, 0:02.0)"},
    {"OneFrame", {"--record", "show.mkv", "--frames", "1"}, true, "intro: wrote show.mkv (1 frame, 0:00.0)"},
    // Every second frame of the show, the same length (a clip: a GIF of the whole show says more).
    {"Gif", {"--record", "show.gif", "--record-to", "2"}, true, "intro: wrote show.gif (70 frames, 0:02.0)"},
    {"NoSong", {"--record", "show.mp4"}, false,
     "intro: wrote show.mp4 (1 frame, 0:00.0): the show ended at once, before its first picture"},
};
class EndLine : public ::testing::TestWithParam<EndLineCase> {
protected:
    ScratchDirectory scratch;
};

TEST_P(EndLine, NamesTheVideoItsFramesAndLength) {
    const EndLineCase& c = GetParam();
    if (c.song) CopyFile(SONG_FILE, scratch.path + "/TARVOLE.MIV");
    const ProgramRun run = RunProgram(INTRO_BINARY, c.args, scratch.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    EXPECT_EQ(lines.size(), c.song ? 1u : 2u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Recording, EndLine, ::testing::ValuesIn(EndLineCases), RowName());

// For pages: AV1 and Opus in WebM (and the credit lines' track).
TEST_F(Recording, WebmIsAv1AndOpus) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--record", "show.webm", "--frames", "140"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(dir + "/show.webm", "stream=codec_name,width,height"), "av1,960,720\nopus\nwebvtt,N/A,N/A\n");
    EXPECT_NEAR(std::stod(Probe(dir + "/show.webm", "format=duration")), 2.0, 0.05);
}

// The delays of a GIF's frames, in hundredths of a second, from its graphic control blocks.
std::vector<int> GifDelays(const std::string& d) {
    std::vector<int> delays;
    auto byte = [&](size_t i) { return i < d.size() ? static_cast<uint8_t>(d[i]) : 0x3B; };
    size_t i = 13;
    if (byte(10) & 0x80) i += 3u << ((byte(10) & 7) + 1);
    while (i < d.size() && byte(i) != 0x3B) {
        if (byte(i) == 0x21) {
            if (byte(i + 1) == 0xF9) delays.push_back(byte(i + 4) | byte(i + 5) << 8);
            i += 2;
        } else if (byte(i) == 0x2C) {
            if (byte(i + 9) & 0x80) i += 3u << ((byte(i + 9) & 7) + 1);
            i += 11;
        } else {
            break;
        }
        for (uint8_t n = byte(i); i < d.size(); n = byte(i)) {
            i += 1u + n;
            if (n == 0) break;
        }
    }
    return delays;
}

// A GIF: a graphics frame in exactly the colours of the picture of that frame,
// its 200 rows shown in 240, and delays that add up to the show's time.
TEST_F(Recording, GifShowsAGraphicsFrameExactlyAndKeepsTheShowsTime) {
    const ProgramRun run =
        RunProgram(INTRO_BINARY, {"--timer-seed", "3", "--record", "clip.gif", "--frames", "280", "--snapshot", "201=f.png"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<int> delays = GifDelays(ReadWholeFile(dir + "/clip.gif"));
    ASSERT_EQ(delays.size(), 140u);
    int total = 0;
    for (int d : delays) {
        EXPECT_GE(d, 2) << "a browser holds a frame of one hundredth for ten";
        total += d;
    }
    EXPECT_EQ(total, 400) << "four seconds";
    // The GIF holds frames 1, 3, 5, ... of the show: frame 201 is its 101st.
    const std::string decode = "cd '" + dir + "' && ffmpeg -v error -i clip.gif -vf 'select=eq(n\\,100)' -frames:v 1 "
                               "-f rawvideo -pix_fmt rgb24 -y frame.rgb";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const std::string frame = ReadWholeFile(dir + "/frame.rgb");
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + "/f.png", picture));
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 200u);
    ASSERT_EQ(frame.size(), 320u * 240 * 3);
    size_t differing = 0;
    for (size_t y = 0; y < 240; ++y)
        for (size_t x = 0; x < 320 * 3; ++x)
            differing += static_cast<uint8_t>(frame[y * 960 + x]) != picture.rgb[(y * 200 / 240) * 960 + x];
    EXPECT_EQ(differing, 0u) << "colour bytes that differ from the picture";
}
}  // namespace

// --- Any frame rate ------------------------------------------------------------
// ffmpeg reads the input its muxer waits for: at a low rate the video runs far
// ahead of its sound, at a high rate the sound's packets span many frames. The
// video holds every frame the run says, at its rate, with its sound.
namespace {
struct RateCase {
    const char* name;
    const char* fps;
    const char* file;
};
const RateCase RateCases[] = {
    {"OneMp4", "1", "r.mp4"},         {"OneWebm", "1", "r.webm"},         {"TenMp4", "10", "r.mp4"},
    {"TenWebm", "10", "r.webm"},      {"FourteenMp4", "14", "r.mp4"},     {"FourteenWebm", "14", "r.webm"},
    {"HundredFiftyMp4", "150", "r.mp4"}, {"HundredFiftyWebm", "150", "r.webm"}, {"TwoHundredMp4", "200", "r.mp4"},
    {"TwoHundredWebm", "200", "r.webm"}, {"ThousandMp4", "1000", "r.mp4"},   {"ThousandMkv", "1000", "r.mkv"},
};
class FrameRate : public ::testing::TestWithParam<RateCase> {
protected:
    ScratchDirectory scratch;
    void SetUp() override { CopyFile(SONG_FILE, scratch.path + "/TARVOLE.MIV"); }
};

TEST_P(FrameRate, RecordsEveryFrameWithItsSound) {
    const RateCase& c = GetParam();
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--fps", c.fps, "--frames", "60", "--record", c.file}, scratch.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // "intro: wrote r.mp4 (61 frames, 0:00.1)"
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    const size_t open = lines[0].find(" (");
    ASSERT_NE(open, std::string::npos) << lines[0];
    const uint64_t frames = std::stoull(lines[0].substr(open + 2));
    const std::string file = scratch.path + "/" + c.file;
    // The credit lines of those frames come as a subtitle track too.
    EXPECT_EQ(Probe(file, "stream=codec_type"), "video\naudio\nsubtitle\n");
    const std::string counted = "ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 '" + file + "'";
    FILE* p = popen(counted.c_str(), "r");
    char buffer[64] = {};
    ASSERT_NE(fgets(buffer, sizeof buffer, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::stoull(buffer), frames);
    const double fps = std::stod(c.fps);
    // Within a frame, and an Opus packet's 20 ms: the pass that adds the subtitle track copies the
    // sound, and the copy's last packet counts whole in the container's length (players trim it).
    EXPECT_NEAR(std::stod(Probe(file, "format=duration")), static_cast<double>(frames) / fps, 1 / fps + 0.025);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRate, ::testing::ValuesIn(RateCases), RowName());
}  // namespace

// --- Names as messages show them ---------------------------------------------------
namespace {
struct NameCase {
    const char* name;
    const char* file;
    const char* shown;
};
const NameCase NameCases[] = {
    {"Newline", "a\nb.mp4", "a\\nb.mp4"},
    {"Escape", "zz\x1b[31mRED.gif", "zz\\x1B[31mRED.gif"},
};
class ShownName : public ::testing::TestWithParam<NameCase> {
protected:
    ScratchDirectory scratch;
    void SetUp() override { CopyFile(SONG_FILE, scratch.path + "/TARVOLE.MIV"); }
};

TEST_P(ShownName, WroteLineIsOneLineWithoutControlBytes) {
    const NameCase& c = GetParam();
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--frames", "10", "--record", c.file}, scratch.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind(std::string("intro: wrote ") + c.shown + " (", 0), 0u) << lines[0];
    EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(), [](char b) { return b != '\n' && static_cast<unsigned char>(b) < 0x20; }), 0);
    EXPECT_NE(Probe(scratch.path + "/" + c.file, "stream=codec_type"), "") << "the video under its own name";
}

INSTANTIATE_TEST_SUITE_P(Names, ShownName, ::testing::ValuesIn(NameCases), RowName());
}  // namespace

// --- Pipes and refusals -------------------------------------------------------------
namespace {
// A reader of a FIFO gets the whole stream of a form made front to back, and decodes it.
class IntoAPipe : public ::testing::TestWithParam<RateCase> {
protected:
    ScratchDirectory scratch;
    void SetUp() override { CopyFile(SONG_FILE, scratch.path + "/TARVOLE.MIV"); }
};

TEST_P(IntoAPipe, ReaderDecodesTheWholeStream) {
    const std::string fifo = scratch.path + "/" + GetParam().file;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader waits in its open of the FIFO when the run starts, as one started first does
    // (its shell says its id and becomes cat, which opens the FIFO), and keeps what it reads.
    const std::string got = scratch.path + "/got";
    const std::string command = "sh -c 'echo $$; exec cat \"" + fifo + "\" > \"" + got + "\"'";
    FILE* reader = popen(command.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    char id[32] = {};
    ASSERT_NE(fgets(id, sizeof id, reader), nullptr);
    const std::string wchan = "/proc/" + std::to_string(std::atoi(id)) + "/wchan";
    for (int waited = 0; ReadWholeFile(wchan) != "wait_for_partner" && waited < 5000; waited += 10) usleep(10000);
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--frames", "70", "--record", GetParam().file}, scratch.path);
    // A run that never opened the FIFO leaves the reader waiting for a writer: this one ends it.
    if (const int writeEnd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writeEnd >= 0) close(writeEnd);
    pclose(reader);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string decoded;
    const std::string decode = "ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets -of csv=p=0 '" + got + "' 2>&1";
    FILE* probe = popen(decode.c_str(), "r");
    char buffer[256];
    while (probe != nullptr && fgets(buffer, sizeof buffer, probe) != nullptr) decoded += buffer;
    if (probe != nullptr) pclose(probe);
    EXPECT_EQ(decoded.substr(0, decoded.find('\n')), "video,70") << decoded;
    EXPECT_NE(decoded.find("audio,"), std::string::npos) << decoded;
}

INSTANTIATE_TEST_SUITE_P(Pipes, IntoAPipe,
                         ::testing::Values(RateCase{"Matroska", "70", "p.mkv"}, RateCase{"WebM", "70", "p.webm"}), RowName());

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    bool fifo;                       // the recording's name is a FIFO with a reader
    std::vector<std::string> said;
};
const RefusalCase RefusalCases[] = {
    {"Mp4IntoAPipe", {"--record", "p.mp4"}, true, {"p.mp4", "pipe", ".mkv and .webm"}},
    {"GifIntoAPipe", {"--record", "p.gif"}, true, {"p.gif", "pipe"}},
    {"Mp4ToADevice", {"--record", "null.mp4"}, false, {"null.mp4", "a device"}},
    {"RateAboveTheMost", {"--fps", "10001", "--record", "r.mp4"}, false, {"--fps 1 to 10000", "10001"}},
    {"HighestRate", {"--fps", "100000", "--record", "r.webm"}, false, {"--fps 1 to 10000", "100000"}},
};
class RecordingRefusal : public ::testing::TestWithParam<RefusalCase> {
protected:
    ScratchDirectory scratch;
    void SetUp() override { CopyFile(SONG_FILE, scratch.path + "/TARVOLE.MIV"); }
};

TEST_P(RecordingRefusal, ExitsTwoAtTheStartWithTheReason) {
    const RefusalCase& c = GetParam();
    int readEnd = -1;
    // A name that leads to a device.
    ASSERT_EQ(symlink("/dev/null", (scratch.path + "/null.mp4").c_str()), 0);
    if (c.fifo) {
        const std::string fifo = scratch.path + "/" + c.args.back();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--frames", "10"});
    const ProgramRun run = RunProgram(INTRO_BINARY, args, scratch.path);
    if (readEnd >= 0) {
        char byte;
        EXPECT_EQ(read(readEnd, &byte, 1), 0) << "something was written into the pipe";
        close(readEnd);
    }
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    for (const std::string& s : c.said) EXPECT_NE(lines[0].find(s), std::string::npos) << lines[0];
    EXPECT_EQ(PartFiles(scratch.path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Refusals, RecordingRefusal, ::testing::ValuesIn(RefusalCases), RowName());
}  // namespace
