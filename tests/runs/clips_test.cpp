// Recordings for posting: a span of the show, the video's size and rate, and
// the credit lines as captions, each against the headless run of the same input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/png_pixels.h"

namespace {
constexpr uint64_t PitHz = 1193182;

std::string Command(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[512];
    while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    if (p != nullptr) pclose(p);
    return out;
}

std::string Probe(const std::string& file, const std::string& entries, const std::string& streams = "") {
    return Command("ffprobe -v error " + (streams.empty() ? "" : "-select_streams " + streams + " ") + "-show_entries " + entries +
                   " -of csv=p=0 '" + file + "'");
}

// Frame n's presentation time (from 1), from the trace.
std::vector<uint64_t> FrameTimes(const std::string& trace) {
    std::vector<uint64_t> times;
    for (const std::string& line : TraceLines(trace, "frame")) {
        std::istringstream fields(line);
        std::string word;
        uint64_t number = 0, time = 0;
        fields >> word >> number >> time;
        times.push_back(time);
    }
    return times;
}

// The rule of a recording's frames: video frame j (from 1) of a span from
// `from` at `fps` shows the last machine frame presented by its start.
uint64_t MachineFrameOf(const std::vector<uint64_t>& times, uint64_t from, uint32_t fps, uint64_t j) {
    const uint64_t start = from + (j - 1) * PitHz / fps;
    uint64_t frame = 0;
    while (frame < times.size() && times[frame] <= start) ++frame;
    return frame;
}

double MeanDifference(const std::string& rgb, const std::vector<uint8_t>& picture) {
    uint64_t sum = 0;
    for (size_t i = 0; i < picture.size() && i < rgb.size(); ++i)
        sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<uint8_t>(rgb[i])) - picture[i]));
    return static_cast<double>(sum) / static_cast<double>(picture.size());
}

// Video frame `index` (from 0) decoded as r,g,b dots.
std::string DecodedFrame(const std::string& dir, const std::string& video, uint64_t index) {
    const std::string out = dir + "/frame.rgb";
    const std::string decode = "ffmpeg -v error -i '" + dir + "/" + video + "' -vf 'select=eq(n\\," + std::to_string(index) +
                               ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -y '" + out + "'";
    if (std::system(decode.c_str()) != 0) return {};
    const std::string rgb = ReadWholeFile(out);
    std::remove(out.c_str());
    return rgb;
}

struct Clips : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }

    // The headless run of the same input: the trace, and the pictures of these frames at this scale.
    std::vector<uint64_t> Headless(const std::vector<uint64_t>& frames, const char* scale, uint64_t last) {
        std::vector<std::string> args = {"--timer-seed", "3", "--frames", std::to_string(last), "--trace", "t.txt", "--snapshot-scale", scale};
        std::set<uint64_t> each(frames.begin(), frames.end());
        for (const uint64_t f : each) args.insert(args.end(), {"--snapshot", std::to_string(f) + "=f" + std::to_string(f) + ".png"});
        const ProgramRun run = RunProgram(INTRO_BINARY, args, dir);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return FrameTimes(dir + "/t.txt");
    }
    Picture Snapshot(uint64_t frame) {
        Picture picture;
        EXPECT_TRUE(ReadPng(dir + "/f" + std::to_string(frame) + ".png", picture));
        return picture;
    }
    // The decoded video frame is the headless picture of `frame`, nearer to it than to its neighbours.
    void ExpectShows(const std::string& video, uint64_t index, uint64_t frame) {
        const std::string rgb = DecodedFrame(dir, video, index);
        const double here = MeanDifference(rgb, Snapshot(frame).rgb);
        EXPECT_LT(here, 6.0) << "video frame " << index << " against machine frame " << frame;
        for (const uint64_t other : {frame - 1, frame + 1})
            EXPECT_LT(here, MeanDifference(rgb, Snapshot(other).rgb)) << "video frame " << index << " is nearer machine frame " << other;
    }
};

// --- A span of the show ------------------------------------------------------

struct SpanCase {
    const char* name;
    const char* file;
    uint64_t frames;        // in the video: a GIF takes every second frame of the show's 70
    bool sound;
};
const SpanCase SpanCases[] = {
    {"Mp4", "clip.mp4", 70, true},
    {"WebM", "clip.webm", 70, true},
    {"Gif", "clip.gif", 35, false},
};
class Span : public Clips, public ::testing::WithParamInterface<SpanCase> {};

// One second from 5 s: the frames the rule names (against the headless pictures), its length, its sound's length.
TEST_P(Span, HoldsTheFramesOfTheSpanAndItsSound) {
    const SpanCase& c = GetParam();
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--timer-seed", "3", "--record", c.file, "--record-from", "5", "--record-to", "6"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string video = dir + "/" + c.file;
    EXPECT_EQ(std::stoull(Command("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                                  video + "'")),
              c.frames);
    EXPECT_NEAR(std::stod(Probe(video, "format=duration")), 1.0, 0.03);
    if (c.sound) {
        const std::string packets = Command("ffprobe -v error -select_streams a:0 -show_entries packet=duration_time -of csv=p=0 '" + video + "'");
        double seconds = 0;
        std::istringstream lines(packets);
        for (std::string line; std::getline(lines, line);) seconds += line.empty() ? 0 : std::stod(line);
        EXPECT_NEAR(seconds, 1.0, 0.03) << "the sound's length";
    }
    const uint64_t from = 5 * PitHz;
    const bool gif = !c.sound;
    // Video frames 1, 2 and the last (a GIF's: every second one of the span's).
    const std::vector<uint64_t> picks = {0, 1, c.frames - 1};
    std::vector<uint64_t> machine;
    std::vector<uint64_t> times = Headless({}, gif ? "1" : "3", 500);
    for (const uint64_t index : picks) machine.push_back(MachineFrameOf(times, from, 70, gif ? index * 2 + 1 : index + 1));
    std::vector<uint64_t> wanted;
    for (const uint64_t m : machine) wanted.insert(wanted.end(), {m - 1, m, m + 1});
    Headless(wanted, gif ? "1" : "3", 500);
    for (size_t i = 0; i < picks.size(); ++i) {
        if (!gif) {
            ExpectShows(c.file, picks[i], machine[i]);
            continue;
        }
        // A GIF's graphics frame is the picture's own dots, every fifth row twice.
        const std::string rgb = DecodedFrame(dir, c.file, picks[i]);
        const Picture picture = Snapshot(machine[i]);
        ASSERT_EQ(rgb.size(), 320u * 240 * 3);
        size_t differing = 0;
        for (size_t y = 0; y < 240; ++y)
            for (size_t x = 0; x < 320 * 3; ++x) differing += static_cast<uint8_t>(rgb[y * 960 + x]) != picture.rgb[(y * 200 / 240) * 960 + x];
        EXPECT_EQ(differing, 0u) << "GIF frame " << picks[i] << " against machine frame " << machine[i];
    }
}
INSTANTIATE_TEST_SUITE_P(Clips, Span, ::testing::ValuesIn(SpanCases), RowName());

// --- What is refused: one line, exit code 2, no file --------------------------

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};
const RefusalCase RefusalCases[] = {
    {"PastTheShowsEnd", {"--record", "x.mp4", "--record-from", "200"}, "past the show's end"},
    {"PastAScriptedEnd", {"--record", "x.mp4", "--key-at", "10", "--shift-at", "1", "--record-from", "20"}, "--record-from 20 is past the show's end ("},
    {"Empty", {"--record", "x.mp4", "--record-from", "5", "--record-to", "5"}, "is empty"},
    {"Reversed", {"--record", "x.mp4", "--record-from", "6", "--record-to", "5.5"}, "runs backwards"},
    {"FromWithoutRecord", {"--record-from", "5", "--frames", "10"}, "needs --record"},
    {"NoRate", {"--record", "x.mp4", "--record-fps", "0"}, "from 1 to 70"},
    {"RateAboveTheMachines", {"--record", "x.mp4", "--record-fps", "71"}, "from 1 to 70"},
    {"SizeNot4To3", {"--record", "x.mp4", "--record-size", "1280x720"}, "WxH in 4:3"},
    {"SizeOdd", {"--record", "x.mp4", "--record-size", "644x483"}, "WxH in 4:3"},
    {"CaptionsEnding", {"--captions", "lines.txt", "--frames", "10"}, ".vtt or .srt"},
    {"WebmAboveAv1sRate", {"--record", "x.webm", "--fps", "1000"}, "up to 240"},
};
class Refusal : public Clips, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, IsOneLineAndExitCodeTwo) {
    const ProgramRun run = RunProgram(INTRO_BINARY, GetParam().args, dir);
    EXPECT_EQ(run.exitCode, 2);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << lines[0];
    EXPECT_EQ(Command("ls '" + dir + "'"), "TARVOLE.MIV\n") << "a refused run leaves no file";
}
INSTANTIATE_TEST_SUITE_P(Clips, Refusal, ::testing::ValuesIn(RefusalCases), RowName());

// --- The video's size and rate ----------------------------------------------

struct FormCase {
    const char* name;
    std::vector<std::string> args;
    const char* stream;     // width,height,rate as the container says them
};
const FormCase FormCases[] = {
    {"Default", {}, "960,720,70/1"},
    {"Size480p", {"--record-size", "480p"}, "640,480,70/1"},
    {"Size720p", {"--record-size", "720p"}, "960,720,70/1"},
    {"Size1080p", {"--record-size", "1080p"}, "1440,1080,70/1"},
    {"SizeWxH", {"--record-size", "1280x960"}, "1280,960,70/1"},
    {"Rate60", {"--record-fps", "60"}, "960,720,60/1"},
    {"Rate50", {"--record-fps", "50"}, "960,720,50/1"},
    {"Rate30", {"--record-fps", "30"}, "960,720,30/1"},
    {"WebMSizeAndRate", {"--record-size", "480p", "--record-fps", "30"}, "640,480,30/1"},
};
class Form : public Clips, public ::testing::WithParamInterface<FormCase> {};

TEST_P(Form, ContainerSaysThatSizeAndRate) {
    const bool webm = std::string(GetParam().name).rfind("WebM", 0) == 0;
    const std::string file = webm ? "x.webm" : "x.mp4";
    std::vector<std::string> args = {"--record", file, "--record-to", "0.5"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ProgramRun run = RunProgram(INTRO_BINARY, args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(dir + "/" + file, "stream=width,height,avg_frame_rate", "v:0"), std::string(GetParam().stream) + "\n");
    EXPECT_NEAR(std::stod(Probe(dir + "/" + file, "format=duration")), 0.5, 0.03);
}
INSTANTIATE_TEST_SUITE_P(Clips, Form, ::testing::ValuesIn(FormCases), RowName());

// At 60 frames a second each video frame shows the machine frame on screen at its moment.
TEST_F(Clips, SixtyFramesASecondShowTheFramesOnScreenAtTheirMoments) {
    const ProgramRun run =
        RunProgram(INTRO_BINARY, {"--timer-seed", "3", "--record", "x.mkv", "--record-fps", "60", "--record-from", "5", "--record-to", "5.2"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const uint64_t from = 5 * PitHz;
    const std::vector<uint64_t> times = Headless({}, "3", 400);
    // Frames 1 and 2, the last, and two on either side of a machine frame that no video frame shows.
    uint64_t skip = 1;
    while (skip < 11 && MachineFrameOf(times, from, 60, skip + 1) - MachineFrameOf(times, from, 60, skip) == 1) ++skip;
    ASSERT_LT(skip, 11u) << "in a sixth of a second, seventy frames a second give a frame that sixty skip";
    const std::vector<uint64_t> picks = {0, 1, skip - 1, skip, 11};
    std::vector<uint64_t> wanted;
    for (const uint64_t index : picks) {
        const uint64_t m = MachineFrameOf(times, from, 60, index + 1);
        wanted.insert(wanted.end(), {m - 1, m, m + 1});
    }
    Headless(wanted, "3", 400);
    for (const uint64_t index : picks) ExpectShows("x.mkv", index, MachineFrameOf(times, from, 60, index + 1));
}

// --- Captions ------------------------------------------------------------------

std::string Stamp(uint64_t cycles, char comma) {
    const uint64_t ms = (cycles * 1000 + PitHz / 2) / PitHz;
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%03llu", static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60), comma,
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

struct Cue {
    uint64_t first, end;    // frames: the first that shows the lines, the first that shows other ones
    const char* text;
};
// The roll's first group: each line zooms in over 236 frames (from frame 2,
// 238, 474), the last of them at its full size, and counts from that frame;
// the group holds, recedes and rushes past over 187 frames; the next group's
// first line is empty.
const Cue FirstGroup[] = {
    {237, 473, "KORVEL"},
    {473, 709, "KORVEL\npresents"},
    {709, 474 + 235 + 187, "KORVEL\npresents\nQUILMAR"},
};

struct CaptionsCase {
    const char* name;
    const char* file;
    bool subRip;
};
const CaptionsCase CaptionsCases[] = {{"WebVtt", "lines.vtt", false}, {"SubRip", "lines.srt", true}};
class Captions : public Clips, public ::testing::WithParamInterface<CaptionsCase> {};

// The cues' times are the trace's times of the frames that first show each set of lines.
TEST_P(Captions, CueTimesAreTheTracesTimesOfTheCreditLines) {
    const CaptionsCase& c = GetParam();
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--frames", "1200", "--trace", "t.txt", "--captions", c.file}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint64_t> times = FrameTimes(dir + "/t.txt");
    std::string expected = c.subRip ? "" : "WEBVTT\n";
    int number = 0;
    for (const Cue& cue : FirstGroup) {
        expected += c.subRip ? (number == 0 ? "" : "\n") + std::to_string(number + 1) + "\n" : "\n";
        expected += Stamp(times[cue.first - 1], c.subRip ? ',' : '.') + " --> " + Stamp(times[cue.end - 1], c.subRip ? ',' : '.') + "\n" +
                    cue.text + "\n";
        ++number;
    }
    EXPECT_EQ(ReadWholeFile(dir + "/" + c.file), expected);
}
INSTANTIATE_TEST_SUITE_P(Clips, Captions, ::testing::ValuesIn(CaptionsCases), RowName());

// With a span the cues are cut to it and counted from its start, in the file
// and in the recording's own subtitle track, which players leave off until asked.
struct TrackCase {
    const char* name;
    const char* file;
    const char* codec;      // the track's, or nullptr: a GIF has none
};
const TrackCase TrackCases[] = {
    {"Mp4", "x.mp4", "mov_text"},
    {"Matroska", "x.mkv", "webvtt"},
    {"WebM", "x.webm", "webvtt"},
    {"Gif", "x.gif", nullptr},
};
class Track : public Clips, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(Track, CuesOfASpanCountFromItsStart) {
    const TrackCase& c = GetParam();
    // Small videos keep it cheap; a GIF is small at its own 320x240.
    std::vector<std::string> args = {"--record", c.file, "--record-from", "5", "--record-to", "8", "--trace", "t.txt", "--captions", "l.vtt"};
    if (c.codec != nullptr) args.insert(args.end(), {"--record-size", "480p"});
    const ProgramRun run = RunProgram(INTRO_BINARY, args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint64_t> times = FrameTimes(dir + "/t.txt");
    // The second line lands on frame 473; the third, on frame 709, after the span.
    const uint64_t from = 5 * PitHz, third = times[473 - 1] - from;
    EXPECT_EQ(ReadWholeFile(dir + "/l.vtt"),
              "WEBVTT\n\n00:00:00.000 --> " + Stamp(third, '.') + "\nKORVEL\n\n" + Stamp(third, '.') + " --> 00:00:03.000\nKORVEL\npresents\n");
    const std::string video = dir + "/" + c.file;
    if (c.codec == nullptr) {
        EXPECT_EQ(Probe(video, "stream=codec_type"), "video\n");
        return;
    }
    EXPECT_EQ(Probe(video, "stream=codec_name:stream_disposition=default", "s:0"), std::string(c.codec) + ",0\n") << "off by default";
    // Each cue's start (from the picture's) and length in milliseconds, as the container holds them.
    const double first = std::stod(Probe(video, "stream=start_time", "v:0"));
    const std::string packets = Command("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time,duration_time -of csv=p=0 '" + video + "'");
    std::vector<std::pair<long, long>> cues;
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos) cues.emplace_back(std::lround((std::stod(line.substr(0, comma)) - first) * 1000), std::lround(std::stod(line.substr(comma + 1)) * 1000));
    }
    const long thirdMs = static_cast<long>((third * 1000 + PitHz / 2) / PitHz);
    const std::vector<std::pair<long, long>> expected = {{0, thirdMs}, {thirdMs, 3000 - thirdMs}};
    EXPECT_EQ(cues, expected) << packets;
}
INSTANTIATE_TEST_SUITE_P(Clips, Track, ::testing::ValuesIn(TrackCases), RowName());

// --- The same bytes run after run, and a GIF's end line --------------------------

struct FormOnly {
    const char* name;
    const char* file;
};
const FormOnly EveryForm[] = {{"Mp4", "x.mp4"}, {"Matroska", "x.mkv"}, {"WebM", "x.webm"}, {"Gif", "x.gif"}};
class SameBytes : public Clips, public ::testing::WithParamInterface<FormOnly> {};

TEST_P(SameBytes, ForTheSameInputs) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        const ProgramRun done =
            RunProgram(INTRO_BINARY, {"--timer-seed", "7", "--record", GetParam().file, "--record-size", "480p", "--record-to", "1"}, dir);
        ASSERT_EQ(done.exitCode, 0) << done.err;
        const std::string bytes = ReadWholeFile(dir + "/" + GetParam().file);
        ASSERT_GT(bytes.size(), 1000u);
        if (run == 0) first = bytes;
        else EXPECT_TRUE(bytes == first) << "the second run's file differs";
    }
}
INSTANTIATE_TEST_SUITE_P(Clips, SameBytes, ::testing::ValuesIn(EveryForm), RowName());

// A GIF longer than the 10 s clip it could be cut to says how big it is and how to cut it;
// a shorter one, or a span, says only what it holds.
struct GifHintCase {
    const char* name;
    std::vector<std::string> args;
    bool hint;
};
class GifHint : public Clips, public ::testing::WithParamInterface<GifHintCase> {};
TEST_P(GifHint, OnlyALongGifIsToldToCutAClip) {
    std::vector<std::string> args = {"--timer-seed", "7", "--record", "show.gif"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ProgramRun run = RunProgram(INTRO_BINARY, args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const double megabytes = static_cast<double>(ReadWholeFile(dir + "/show.gif").size()) / 1e6;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", megabytes);
    const std::string hint = std::string(", ") + size + "; for a chat, a 10 s clip: --record-from 28 --record-to 38 --record-quality chat";
    EXPECT_EQ(run.err.find(hint) != std::string::npos, GetParam().hint) << run.err;
}
const GifHintCase GifHintCases[] = {
    {"TwoSeconds", {"--frames", "140"}, false},
    {"ElevenSeconds", {"--frames", "770"}, true},
    {"ASpanOfElevenSeconds", {"--record-from", "1", "--record-to", "12", "--frames", "900"}, false},
};
INSTANTIATE_TEST_SUITE_P(Clips, GifHint, ::testing::ValuesIn(GifHintCases), RowName());
}  // namespace
