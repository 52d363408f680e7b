// The writer every output shares: a file has no name until it is finished,
// so an earlier file of its name stays as it was until then and nothing is
// left of one that is dropped; another process can write it through the name
// it is given.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "machine/outputs/output_file.h"
#include "support/named_rows.h"
#include "support/scratch.h"

namespace {
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(d))
            if (entry->d_name[0] != '.' || entry->d_name[1] != '\0')
                if (std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(d);
    }
    return names;
}

enum class End { Finished, Abandoned, StagedThenAbandoned, WrittenByAnother };

struct OutputFileCase {
    const char* name;
    End end;
    const char* after;   // what the file holds afterwards
};
class OutputFileEnd : public ::testing::TestWithParam<OutputFileCase> {};

TEST_P(OutputFileEnd, LeavesTheEarlierFileOrTheNewOneAndNothingElse) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "/out.bin";
    std::FILE* earlier = std::fopen(path.c_str(), "w");
    ASSERT_NE(earlier, nullptr);
    std::fputs("earlier", earlier);
    std::fclose(earlier);

    OutputFile file;
    ASSERT_TRUE(OpenOutput(file, path)) << file.error;
    EXPECT_EQ(Names(scratch.path), std::set<std::string>{"out.bin"}) << "a name for the file before its finish";
    switch (GetParam().end) {
        case End::Finished:
            ASSERT_TRUE(WriteOutput(file, "new", 3));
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
        case End::WrittenByAnother: {
            // As an encoder would: it opens the name it is given, truncates, writes and closes.
            const std::string command = "printf other > '" + OutputNameForOtherProcess(file) + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            EXPECT_TRUE(FinishOutput(file)) << file.error;
            break;
        }
    }
    EXPECT_EQ(ReadWholeFile(path), GetParam().after);
    EXPECT_EQ(Names(scratch.path), std::set<std::string>{"out.bin"});
    // A new file follows the umask, as any other the user makes.
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    if (GetParam().end == End::Finished || GetParam().end == End::WrittenByAnother) {
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, OutputFileEnd,
                         ::testing::Values(OutputFileCase{"Finished", End::Finished, "new"},
                                           OutputFileCase{"Abandoned", End::Abandoned, "earlier"},
                                           OutputFileCase{"StagedThenAbandoned", End::StagedThenAbandoned, "earlier"},
                                           OutputFileCase{"WrittenByAnotherProcess", End::WrittenByAnother, "other"}),
                         RowName());

struct RefusedCase {
    const char* name;
    std::string path;   // under the scratch folder
    const char* reason;
};
class OutputFileRefused : public ::testing::TestWithParam<RefusedCase> {};

// Refused when it is opened, before anything is written, in one line that names the file.
TEST_P(OutputFileRefused, AtOnceInOneLine) {
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir((scratch.path + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((scratch.path + "/pipe").c_str(), 0644), 0);
    OutputFile file;
    const std::string path = scratch.path + "/" + GetParam().path;
    EXPECT_FALSE(OpenOutput(file, path));
    EXPECT_EQ(file.error.rfind("intro: cannot write ", 0), 0u) << file.error;
    EXPECT_NE(file.error.find(GetParam().reason), std::string::npos) << file.error;
    EXPECT_EQ(file.error.find('\n'), std::string::npos) << file.error;
    EXPECT_EQ(Names(scratch.path), (std::set<std::string>{"folder", "pipe"}));
}

INSTANTIATE_TEST_SUITE_P(Names, OutputFileRefused,
                         ::testing::Values(RefusedCase{"AFolder", "folder", "Is a directory"},
                                           RefusedCase{"AMissingFolder", "missing/x", "No such file"},
                                           RefusedCase{"APipeNobodyReads", "pipe", "no process reads"},
                                           RefusedCase{"ANameTooLong", std::string(256, 'n'), "File name too long"},
                                           RefusedCase{"ANewlineShownEscaped", "no\nfolder/x", "no\\nfolder/x"}),
                         RowName());

TEST(OutputFileNames, Of255BytesAreWritten) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "/" + std::string(255, 'n');
    OutputFile file;
    ASSERT_TRUE(OpenOutput(file, path)) << file.error;
    ASSERT_TRUE(WriteOutput(file, "x", 1));
    ASSERT_TRUE(FinishOutput(file)) << file.error;
    EXPECT_EQ(ReadWholeFile(path), "x");
}
}  // namespace
