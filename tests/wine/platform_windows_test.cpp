// The platform layer's Windows files (built into the unit tests of the Windows
// build, run under wine): the program's name in messages from the paths
// Windows starts it by, its own folder, the song's bytes read as they are,
// and writes at a place that leave the file's position where it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "machine/platform/input_file.h"
#include "machine/platform/positioned_io.h"
#include "machine/platform/program_folder.h"
#include "machine/platform/program_name.h"
#include "support/named_rows.h"
#include "support/scratch.h"

namespace {
struct NameCase {
    const char* name;
    const char* path;
    // The expected name, with its letters in the case the path gives them.
    const char* shown;
};
class WindowsProgramName : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsProgramName, IsTheFilesNameWithoutExe) { EXPECT_EQ(ProgramFileName(GetParam().path), GetParam().shown); }

// The suffixes .exe, .com and .scr go in either case, while any other, as in korvel.bat, stays
// part of the name. A file called just ".exe" keeps it, since cutting it would leave an empty
// name.
INSTANTIATE_TEST_SUITE_P(Paths, WindowsProgramName,
                         ::testing::Values(NameCase{"FullPath", "C:\\Games\\Korvel\\korvel.exe", "korvel"},
                                           NameCase{"CapitalSuffix", "C:\\GAMES\\KORVEL-GATED.EXE", "KORVEL-GATED"},
                                           NameCase{"ForwardSlashes", "C:/Games/Korvel/korvel.exe", "korvel"},
                                           NameCase{"NoSuffix", "korvel", "korvel"},
                                           NameCase{"TheConsoleCompanion", "C:\\korvel.com", "korvel"},
                                           NameCase{"TheScreensaver", "C:\\Windows\\KORVEL.SCR", "KORVEL"},
                                           NameCase{"OtherSuffix", "C:\\korvel.bat", "korvel.bat"},
                                           NameCase{"OnlyTheSuffix", "C:\\.exe", ".exe"}),
                         RowName());

TEST(WindowsPlatform, TheProgramsFolderHoldsTheProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // No backslash at the end: the next line, like any caller joining a name, adds its own.
    EXPECT_NE(folder.back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(folder + "\\unit_tests.exe")) << folder;
}

TEST(WindowsPlatform, TheSongIsReadAsItsBytesAre) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "\\SONG.MIV";
    // The literal is split after \x1a because a hex escape takes every hex digit that follows, and
    // the c would become part of it.
    const std::string bytes("a\r\nb\x1a" "c\nd", 8);
    std::ofstream(path, std::ios::binary) << bytes;
    const int fd = OpenInputFile(path);
    ASSERT_GE(fd, 0);
    char read[16] = {};
    // In text mode the read would turn CR LF into LF and stop at 1Ah, giving 3 bytes instead of 8.
    // The buffer is larger than the file so that surplus bytes would show too.
    EXPECT_EQ(_read(fd, read, sizeof read), 8);
    _close(fd);
    EXPECT_EQ(std::string(read, 8), bytes);
}

TEST(WindowsPlatform, WritesAtAPlaceKeepTheFilesPosition) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "\\out.bin";
    const int fd = _open(path.c_str(), _O_CREAT | _O_RDWR | _O_BINARY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(_write(fd, "0123456789", 10), 10);
    // Two bytes at offset 2, over the "23"; the file's own position is still 10.
    EXPECT_EQ(WriteAt(fd, "ab", 2, 2), 2);
    // This write goes to the current position, so it tells whether WriteAt moved it: kept at 10,
    // the "!" is appended; left at 4, it would replace the "4".
    ASSERT_EQ(_write(fd, "!", 1), 1);
    char back[4] = {};
    // Three bytes from offset 1.
    EXPECT_EQ(ReadAt(fd, back, 3, 1), 3);
    EXPECT_EQ(std::string(back, 3), "1ab");
    _close(fd);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "01ab456789!");
}
}  // namespace
