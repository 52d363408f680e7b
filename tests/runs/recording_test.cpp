// Recording the show to a video, encoded in the program through FFmpeg's libraries.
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
#include "support/song_run.h"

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

// No ffmpeg program anywhere: the program records by itself.
TEST_F(Recording, RecordsWithNoFfmpegProgramOnThePath) {
    StartWith how;
    how.path = "/nonexistent";
    const int pid = StartProgram(INTRO_BINARY, {"--timer-seed", "3", "--record", "show.mp4", "--frames", "10"}, dir, how);
    EXPECT_EQ(FinishProgram(pid, 30000), 0) << ReadWholeFile(dir + "/.stderr");
    EXPECT_EQ(Probe(dir + "/show.mp4", "stream=codec_name"), "h264\naac\nmov_text\n");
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

// --- The ends ------------------------------------------------------------------
namespace {
// A run that should end in seconds; far past that it is taken to hang.
constexpr int RunMs = 60000;

struct Ends : SongRun {
    std::string Err() { return ReadWholeFile(dir + "/.stderr"); }
};

// The data of a WAV file (after its 44-byte header).
std::string WavData(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    return bytes.size() >= 44 ? bytes.substr(44) : std::string();
}

// No process has the scratch folder as its working folder (the program had no child; none is left).
bool NothingRunsIn(const std::string& dir) {
    const std::string command = "for p in /proc/[0-9]*; do [ \"$(readlink $p/cwd 2>/dev/null)\" = '" + dir + "' ] && echo $p; done";
    FILE* p = popen(command.c_str(), "r");
    char buffer[64];
    const bool none = p != nullptr && fgets(buffer, sizeof buffer, p) == nullptr;
    if (p != nullptr) pclose(p);
    return none;
}

// Signals at seeded random moments of a recording run with every output: the
// WAV is a prefix of the uninterrupted show's, the video is named whole or not
// at all, nothing runs on and nothing is left under a scratch name.
TEST_F(Ends, SignalAtAnyMomentLeavesAWavThatIsAPrefixAndNothingBehind) {
    const std::vector<std::string> show = {"--timer-seed", "5", "--frames", "210", "--wav", "w.wav", "--dro", "d.dro", "--trace", "t.txt",
                                           "--snapshot", "100=p.png"};
    ASSERT_EQ(RunProgram(INTRO_BINARY, show, dir).exitCode, 0);
    const std::string whole = WavData(dir + "/w.wav");
    ASSERT_GT(whole.size(), 10000u);
    const char* forms[] = {"v.mp4", "v.mkv", "v.webm", "v.gif"};
    uint32_t seed = 2027;
    for (int moment = 0; moment < 20; ++moment) {
        SCOPED_TRACE("moment " + std::to_string(moment));
        for (const char* file : {"w.wav", "d.dro", "t.txt", "p.png", "v.mp4", "v.mkv", "v.webm", "v.gif"}) unlink((dir + "/" + file).c_str());
        seed = seed * 1103515245u + 12345u;
        const int delayMs = static_cast<int>(seed >> 16) % 900;
        std::vector<std::string> args = show;
        args.insert(args.end(), {"--record", forms[moment % 4], "--record-size", "320x240"});
        pid = StartProgram(INTRO_BINARY, args, dir);
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        kill(pid, SIGINT);
        const int code = FinishProgram(pid, RunMs);
        pid = -1;
        EXPECT_TRUE(code == 130 || code == 0) << code << " " << Err();
        const std::string wav = WavData(dir + "/w.wav");
        EXPECT_EQ(wav, whole.substr(0, wav.size())) << "after " << delayMs << " ms: the WAV is not a prefix of the show's";
        const std::string video = dir + "/" + forms[moment % 4];
        struct stat info;
        if (stat(video.c_str(), &info) == 0) {
            EXPECT_NE(Probe(video, "stream=codec_type"), "") << "a named video that is not whole";
        }
        EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
        EXPECT_TRUE(NothingRunsIn(dir));
    }
}

// A second signal while the video is finished gives it up at once: nothing of
// it is named. (AV1 at 1080p keeps its encoder busy well past the second signal.)
TEST_F(Ends, SecondSignalAbandonsTheVideoAtOnce) {
    pid = StartProgram(INTRO_BINARY, {"--record", "show.webm", "--record-size", "1080p", "--wav", "w.wav", "--trace", "t.txt"}, dir);
    ASSERT_TRUE(WaitForLiveTrace(dir, "t.txt", "frame 30 ", RunMs)) << Err();
    kill(pid, SIGINT);
    usleep(20000);
    kill(pid, SIGINT);
    const int code = FinishProgram(pid, 5000);
    pid = -1;
    EXPECT_EQ(code, 130) << Err();
    struct stat info;
    EXPECT_NE(stat((dir + "/show.webm").c_str(), &info), 0) << "a video cut short was named";
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

// SIGKILL: nothing named, nothing under a scratch name, nothing running.
TEST_F(Ends, KillLeavesNothing) {
    pid = StartProgram(INTRO_BINARY, {"--record", "show.mp4", "--wav", "w.wav", "--trace", "t.txt"}, dir);
    ASSERT_TRUE(WaitForLiveTrace(dir, "t.txt", "frame 200 ", RunMs)) << Err();
    kill(pid, SIGKILL);
    EXPECT_EQ(FinishProgram(pid, RunMs), 137);
    pid = -1;
    struct stat info;
    EXPECT_NE(stat((dir + "/show.mp4").c_str(), &info), 0);
    EXPECT_NE(stat((dir + "/w.wav").c_str(), &info), 0);
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
    EXPECT_TRUE(NothingRunsIn(dir));
}

// The file size limit is the one cause said, whatever else the run writes.
TEST_F(Ends, FileSizeLimitIsTheOneLine) {
    const std::string command = "cd '" + dir + "' && ulimit -f 200 && '" + INTRO_BINARY +
                                "' --timer-seed 3 --record o.webm --record-from 26 --record-to 40 --wav w.wav 2>err.txt; echo $?";
    FILE* p = popen(command.c_str(), "r");
    char buffer[64] = {};
    ASSERT_NE(fgets(buffer, sizeof buffer, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::string(buffer), "1\n");
    const std::vector<std::string> lines = Lines(ReadWholeFile(dir + "/err.txt"));
    ASSERT_EQ(lines.size(), 1u) << ReadWholeFile(dir + "/err.txt");
    EXPECT_NE(lines[0].find("File too large"), std::string::npos) << lines[0];
    unlink((dir + "/err.txt").c_str());
    EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

// The progress bar of a whole show's recording counts every frame the video
// will have, the final screen's three seconds too.
TEST_F(Ends, ProgressBarCountsTheFinalScreensFramesToo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the whole show is slow under the sanitizers; the bar's count is the same in the plain build";
#endif
    // A terminal for standard error, where the bar is drawn; a small video keeps it quick.
    const std::string command = "cd '" + dir + "' && script -qfec \"'" + INTRO_BINARY +
                                "' --headless --timer-seed 3 --record show.mp4 --record-size 320x240 --record-quality small\" /dev/null 2>&1";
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

// Without --timer-seed a recording starts the machine's timer anywhere, as a
// window does (a tint at random), and its end line gives the seed: that seed
// makes the same recording again, byte for byte.
TEST_F(Ends, EndLineGivesTheSeedThatMakesTheSameVideo) {
    const ProgramRun first = RunProgram(INTRO_BINARY, {"--record", "a.mkv", "--frames", "30", "--record-size", "320x240"}, dir);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const size_t at = first.err.find("again with --timer-seed ");
    ASSERT_NE(at, std::string::npos) << first.err;
    const std::string seed = first.err.substr(at + 24, first.err.find(')', at) - at - 24);
    const ProgramRun again = RunProgram(INTRO_BINARY, {"--record", "b.mkv", "--frames", "30", "--record-size", "320x240", "--timer-seed", seed}, dir);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err.find("again with"), std::string::npos) << again.err;
    EXPECT_EQ(ReadWholeFile(dir + "/a.mkv"), ReadWholeFile(dir + "/b.mkv"));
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
    {"TwoSeconds", {"--timer-seed", "1", "--record", "show.mp4", "--frames", "140"}, true, "intro: wrote show.mp4 (140 frames, 0:02.0)"},
    {"OneFrame", {"--timer-seed", "1", "--record", "show.mkv", "--frames", "1"}, true, "intro: wrote show.mkv (1 frame, 0:00.0)"},
    // Every second frame of the show, the same length (a clip: a GIF of the whole show says more).
    {"Gif", {"--timer-seed", "1", "--record", "show.gif", "--record-to", "2"}, true, "intro: wrote show.gif (70 frames, 0:02.0)"},
    {"NoSong", {"--timer-seed", "1", "--record", "show.mp4"}, false,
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
// At a low rate the video runs far ahead of its sound, at a high rate the
// sound's packets span many frames. The video holds every frame the end line
// says, at its rate, with its sound.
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
    {"ThirtyMp4", "30", "r.mp4"},       {"SeventyMkv", "70", "r.mkv"},      {"TenThousandMkv", "10000", "r.mkv"},
    {"ThirtyGif", "30", "r.gif"},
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
    // The credit lines of those frames come as a subtitle track too (a GIF has neither sound nor track).
    const bool gif = std::string(c.file).find(".gif") != std::string::npos;
    EXPECT_EQ(Probe(file, "stream=codec_type"), gif ? "video\n" : "video\naudio\nsubtitle\n");
    const std::string counted = "ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 '" + file + "'";
    FILE* p = popen(counted.c_str(), "r");
    char buffer[64] = {};
    ASSERT_NE(fgets(buffer, sizeof buffer, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::stoull(buffer), frames);
    const double fps = std::stod(c.fps);
    // Within a frame, and a sound packet's 20 ms: the last one counts whole in the container's length (players trim it).
    EXPECT_NEAR(std::stod(Probe(file, "format=duration")), static_cast<double>(frames) / (gif ? std::min(fps, 50.0) : fps),
                1 / fps + 0.025);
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
