// The zip's recorder under wine: unpacked into a fresh folder with no
// ffmpeg.exe anywhere, korvel.exe records each form through the FFmpeg DLLs
// beside it; ffprobe reads the files, and their streams and video are the
// Linux build's for the same run. Short clips: SVT-AV1 runs about six times
// slower under wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/named_rows.h"
#include "support/scratch.h"
#include "wine/windows_build_folder.h"

namespace {
const std::string Out = WindowsBuildFolder();

struct RecordingCase {
    const char* name;
    const char* file;
    const char* from;  // the clip's span on the show's clock, while credit lines are on screen
    const char* to;
};

class WindowsZipRecording : public ::testing::TestWithParam<RecordingCase> {
protected:
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void SetUp() override {
        if (const std::string why = WhyNoWindowsBuild(); !why.empty()) GTEST_SKIP() << why;
        UseTheBuildsWine();
    }
};

// The streams as ffprobe reads them (type, codec, packets), one line each.
std::string Streams(const std::string& file) {
    return Shell("ffprobe -v error -count_packets -show_entries stream=codec_type,codec_name,nb_read_packets -of csv=p=0 '" +
                 file + "'");
}
// The video stream's packets, hashed as they are in the file.
std::string VideoHash(const std::string& file) {
    return Shell("ffmpeg -nostdin -v error -i '" + file + "' -map 0:v -c copy -f streamhash -hash sha256 -");
}

TEST_P(WindowsZipRecording, RecordsWithNoFfmpegProgramAsLinuxDoes) {
    const std::string folder = UnpackedZip(dir + "/zip");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(Shell("find '" + dir + "/zip' '" + Out + "/wine' -iname 'ffmpeg*.exe'"), "");
    // Wine's PATH is its prefix's folders and WINEPATH: here an empty folder.
    std::filesystem::create_directories(dir + "/empty");
    setenv("WINEPATH", (dir + "/empty").c_str(), 1);
    const std::vector<std::string> args = {"--timer-seed", "3", "--record", GetParam().file, "--record-from", GetParam().from,
                                           "--record-to", GetParam().to};
    std::vector<std::string> wine = {folder + "/korvel.exe", "--headless"};
    wine.insert(wine.end(), args.begin(), args.end());
    const ProgramRun windows = RunProgram("/usr/bin/wine", wine, folder);
    unsetenv("WINEPATH");
    ASSERT_EQ(windows.exitCode, 0) << windows.err;
    std::filesystem::create_directories(dir + "/linux");
    CopyFile(folder + "/TARVOLE.MIV", dir + "/linux/TARVOLE.MIV");
    const ProgramRun linux = RunProgram(INTRO_BINARY, args, dir + "/linux");
    ASSERT_EQ(linux.exitCode, 0) << linux.err;

    const std::string recorded = folder + "/" + GetParam().file;
    const std::string expected = dir + "/linux/" + GetParam().file;
    const std::string streams = Streams(recorded);
    EXPECT_NE(streams.find("video,"), std::string::npos) << streams;
    EXPECT_EQ(streams, Streams(expected));
    const std::string video = VideoHash(recorded);
    EXPECT_NE(video.find("SHA256="), std::string::npos) << video;
    EXPECT_EQ(video, VideoHash(expected));
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowsZipRecording,
                         ::testing::Values(RecordingCase{"Mp4", "clip.mp4", "30", "31"},
                                           RecordingCase{"WebM", "clip.webm", "30", "30.5"},
                                           RecordingCase{"Gif", "clip.gif", "30", "31"}),
                         RowName());
}  // namespace
