// The output file on Windows (built into the unit tests of the Windows build,
// run under wine): a finished file replaces an earlier one of its name, which
// rename does not do there; a dropped one leaves the earlier file and no
// scratch; no file is taken by its name; two names of one file are one file
// and two files are two, though st_ino is 0 for all of them; names differing
// only in case are one name.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "machine/outputs/output_file.h"
#include "support/named_rows.h"
#include "support/scratch.h"

namespace {
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

enum class End { Finished, Abandoned, StagedThenAbandoned, WrittenByAnother };

struct EndCase {
    const char* name;
    End end;
    const char* after;  // what the file holds afterwards
};
class WindowsOutputEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(WindowsOutputEnd, LeavesTheEarlierFileOrTheNewOneAndNothingElse) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "\\out.bin";
    Write(path, "earlier");
    OutputFile file;
    ASSERT_TRUE(OpenOutput(file, path)) << file.error;
    switch (GetParam().end) {
        case End::Finished:
            ASSERT_TRUE(WriteOutput(file, "new\r\n\x1a!", 7));
            EXPECT_EQ(ReadWholeFile(path), "earlier");
            EXPECT_TRUE(FinishOutput(file)) << file.error;
            break;
        case End::Abandoned:
            ASSERT_TRUE(WriteOutput(file, "new", 3));
            AbandonOutput(file);
            break;
        case End::StagedThenAbandoned:
            ASSERT_TRUE(WriteOutput(file, "new", 3));
            ASSERT_TRUE(StageOutput(file)) << file.error;
            EXPECT_EQ(ReadWholeFile(path), "earlier");
            AbandonOutput(file);
            break;
        case End::WrittenByAnother:
            // As an encoder would: it opens the name it is given, truncates, writes and closes.
            Write(OutputNameForOtherProcess(file), "other");
            EXPECT_TRUE(FinishOutput(file)) << file.error;
            break;
    }
    EXPECT_EQ(ReadWholeFile(path), GetParam().after) << "bytes as written: no CRLF, no end at 1Ah";
    EXPECT_EQ(Names(scratch.path), std::set<std::string>{"out.bin"});
}

INSTANTIATE_TEST_SUITE_P(Ends, WindowsOutputEnd,
                         ::testing::Values(EndCase{"Finished", End::Finished, "new\r\n\x1a!"},
                                           EndCase{"Abandoned", End::Abandoned, "earlier"},
                                           EndCase{"StagedThenAbandoned", End::StagedThenAbandoned, "earlier"},
                                           EndCase{"WrittenByAnotherProcess", End::WrittenByAnother, "other"}),
                         RowName());

// No run takes a file by its name: a user's file named as scratch files are
// stays, and another run cannot remove or rename a live scratch file.
TEST(WindowsOutputNames, AUsersFileNamedAsScratchStaysAndALiveScratchCannotBeTaken) {
    ScratchDirectory scratch;
    Write(scratch.path + "\\.intro-backup", "the user's own");
    OutputFile live, next;
    ASSERT_TRUE(OpenOutput(live, scratch.path + "\\live.wav")) << live.error;
    ASSERT_TRUE(OpenOutput(next, scratch.path + "\\next.wav")) << next.error;
    EXPECT_EQ(Names(scratch.path).size(), 3u) << "the user's file and both scratch files";
    EXPECT_FALSE(DeleteFileA(live.scratch.c_str()));
    EXPECT_FALSE(MoveFileA(live.scratch.c_str(), (scratch.path + "\\taken").c_str()));
    ASSERT_TRUE(WriteOutput(live, "live", 4));
    EXPECT_TRUE(FinishOutput(live)) << live.error;
    EXPECT_TRUE(FinishOutput(next)) << next.error;
    EXPECT_EQ(Names(scratch.path), (std::set<std::string>{".intro-backup", "live.wav", "next.wav"}));
    EXPECT_EQ(ReadWholeFile(scratch.path + "\\.intro-backup"), "the user's own");
    EXPECT_EQ(ReadWholeFile(scratch.path + "\\live.wav"), "live");
}

TEST(WindowsOutputNames, AReadOnlyFileIsRefusedAtOnceAndKept) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "\\kept.wav";
    Write(path, "kept");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    OutputFile file;
    EXPECT_FALSE(OpenOutput(file, path));
    EXPECT_NE(file.error.find("kept.wav"), std::string::npos) << file.error;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadWholeFile(path), "kept");
    EXPECT_EQ(Names(scratch.path), std::set<std::string>{"kept.wav"});
}

TEST(WindowsOutputNames, AFolderIsRefusedAndADeviceWrittenStraight) {
    ScratchDirectory scratch;
    OutputFile file;
    EXPECT_FALSE(OpenOutput(file, scratch.path));
    EXPECT_NE(file.error.find("cannot write"), std::string::npos) << file.error;
    ASSERT_TRUE(OpenOutput(file, "NUL")) << file.error;
    EXPECT_TRUE(WriteOutput(file, "gone", 4));
    EXPECT_TRUE(FinishOutput(file)) << file.error;
    EXPECT_TRUE(Names(scratch.path).empty());
}

struct SameCase {
    const char* name;
    const char* other;  // a name of the scratch folder's "a.wav" (made), or of another file
    bool same;
};
class WindowsSameFile : public ::testing::TestWithParam<SameCase> {};

TEST_P(WindowsSameFile, ByVolumeAndFileIndexOrByResolvedName) {
    ScratchDirectory scratch;
    const std::string a = scratch.path + "\\a.wav";
    Write(a, "a");
    Write(scratch.path + "\\b.wav", "b");
    ASSERT_TRUE(CreateHardLinkA((scratch.path + "\\link.wav").c_str(), a.c_str(), nullptr));
    std::filesystem::create_directory(scratch.path + "\\sub");
    const std::string other = scratch.path + "\\" + GetParam().other;
    EXPECT_EQ(SameFile(a, other), GetParam().same) << other;
    EXPECT_EQ(SameFile(other, a), GetParam().same) << other;
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsSameFile,
                         ::testing::Values(SameCase{"AnotherFile", "b.wav", false},
                                           SameCase{"AHardLink", "link.wav", true},
                                           SameCase{"OtherCase", "A.WAV", true},
                                           SameCase{"ThroughAFolder", "sub\\..\\a.wav", true},
                                           SameCase{"ForwardSlash", "sub/../a.wav", true},
                                           SameCase{"NotThereYet", "new.wav", false},
                                           SameCase{"NotThereYetInOtherCase", "sub\\A.wav", false}),
                         RowName());

TEST(WindowsSameFile, TwoNamesNotThereYetAreOneWhenTheyDifferOnlyInCase) {
    ScratchDirectory scratch;
    EXPECT_TRUE(SameFile(scratch.path + "\\new.wav", scratch.path + "\\sub\\..\\NEW.wav"));
    EXPECT_FALSE(SameFile(scratch.path + "\\new.wav", scratch.path + "\\new2.wav"));
}

// Behind \\?\ Windows changes nothing in a name: a trailing dot there is part of the name, and .. a folder's name.
TEST(WindowsSameFile, ALongPathNameIsTakenAsWritten) {
    ScratchDirectory scratch;
    char full[MAX_PATH];
    ASSERT_GT(GetFullPathNameA(scratch.path.c_str(), MAX_PATH, full, nullptr), 0u);
    const std::string prefixed = std::string("\\\\?\\") + full;
    EXPECT_TRUE(SameFile(scratch.path + "\\new.wav", prefixed + "\\new.wav"));
    EXPECT_FALSE(SameFile(scratch.path + "\\new.wav", prefixed + "\\new.wav."));
    EXPECT_TRUE(SameFile(scratch.path + "\\new.wav", scratch.path + "\\new.wav."));
    OutputFile file;
    ASSERT_TRUE(OpenOutput(file, prefixed + "\\new.wav.")) << file.error;
    EXPECT_TRUE(FinishOutput(file)) << file.error;
    EXPECT_EQ(Names(scratch.path), std::set<std::string>{"new.wav."});
    EXPECT_TRUE(DeleteFileA((prefixed + "\\new.wav.").c_str()));
}

TEST(WindowsOutputNames, MessagesShowTheFullNameWithBackslashes) {
    ScratchDirectory scratch;
    SetCurrentDirectoryA(scratch.path.c_str());
    const std::string full = FullName("x.png");
    EXPECT_EQ(full.substr(full.size() - 6), "\\x.png") << full;
    EXPECT_NE(WriteFailure("C:\\a\\b.wav", "r").find("cannot write C:\\a\\b.wav: r"), std::string::npos);
    SetCurrentDirectoryA("\\");
}
}  // namespace
