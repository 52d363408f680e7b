// The writer every output shares: a file has no name until it is finished,
// so an earlier file of its name stays as it was until then and nothing is
// left of one that is dropped; another process can write it through the name
// it is given; a name means what the user meant (a link's file, a descriptor).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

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
    std::string path;   // under the scratch folder, unless it starts with /
    const char* reason;
};
class OutputFileRefused : public ::testing::TestWithParam<RefusedCase> {};

// Refused when it is opened, before anything is written, in one line that names the file.
TEST_P(OutputFileRefused, AtOnceInOneLine) {
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir((scratch.path + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((scratch.path + "/pipe").c_str(), 0644), 0);
    OutputFile file;
    const std::string path = GetParam().path[0] == '/' ? GetParam().path : scratch.path + "/" + GetParam().path;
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
                                           RefusedCase{"ANewlineShownEscaped", "no\nfolder/x", "no\\nfolder/x"},
                                           RefusedCase{"ADescriptorNotOpen", "/dev/fd/987", "descriptor 987 is not open"}),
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

// --- Names through links and descriptors ------------------------------------

struct NameCase {
    const char* name;
    // Makes what the folder holds; returns the name the output is given (fd: a descriptor it opened).
    std::string (*prepare)(const std::string& dir, int& fd);
    const char* written;          // the file that gets the content, under dir
    std::set<std::string> names;  // what the folder holds afterwards
};
class OutputFileName : public ::testing::TestWithParam<NameCase> {};

void Put(const std::string& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text, f);
    std::fclose(f);
}

bool IsLink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST_P(OutputFileName, WritesWhereTheNameLeads) {
    ScratchDirectory scratch;
    const std::string& dir = scratch.path;
    ASSERT_EQ(mkdir((dir + "/other").c_str(), 0755), 0);
    int fd = -1;
    const std::string path = GetParam().prepare(dir, fd);
    OutputFile file;
    ASSERT_TRUE(OpenOutput(file, path)) << file.error;
    ASSERT_TRUE(WriteOutput(file, "new", 3));
    ASSERT_TRUE(FinishOutput(file)) << file.error;
    if (fd >= 0) close(fd);
    EXPECT_EQ(ReadWholeFile(dir + "/" + GetParam().written), "new");
    EXPECT_EQ(Names(dir), GetParam().names);
    EXPECT_EQ(Names(dir + "/other"), std::set<std::string>{"real.bin"}) << "scratch left beside the file";
    for (const std::string& name : GetParam().names)
        if (name.find("link") != std::string::npos) {
            EXPECT_TRUE(IsLink(dir + "/" + name)) << name << " is no longer a link";
        }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputFileName,
    ::testing::Values(
        NameCase{"ALinkToAFileElsewhere",
                 [](const std::string& dir, int&) {
                     Put(dir + "/other/real.bin", "earlier");
                     symlink("other/real.bin", (dir + "/link.bin").c_str());
                     return dir + "/link.bin";
                 },
                 "other/real.bin", {"link.bin", "other"}},
        NameCase{"ALinkToAFileNotThereYet",
                 [](const std::string& dir, int&) {
                     symlink((dir + "/other/real.bin").c_str(), (dir + "/link.bin").c_str());
                     return dir + "/link.bin";
                 },
                 "other/real.bin", {"link.bin", "other"}},
        NameCase{"ALinkToALink",
                 [](const std::string& dir, int&) {
                     Put(dir + "/other/real.bin", "earlier");
                     symlink("other/real.bin", (dir + "/link1.bin").c_str());
                     symlink("link1.bin", (dir + "/link2.bin").c_str());
                     return dir + "/link2.bin";
                 },
                 "other/real.bin", {"link1.bin", "link2.bin", "other"}},
        // As `> other/real.bin` would give it: written through the descriptor, at its place.
        NameCase{"TheProcessesOwnDescriptor",
                 [](const std::string& dir, int& fd) {
                     fd = open((dir + "/other/real.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                     return "/proc/self/fd/" + std::to_string(fd);
                 },
                 "other/real.bin", {"other"}},
        NameCase{"ALinkToTheDescriptorsFolder",
                 [](const std::string& dir, int& fd) {
                     fd = open((dir + "/other/real.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                     symlink(("/dev/fd/" + std::to_string(fd)).c_str(), (dir + "/link.bin").c_str());
                     return dir + "/link.bin";
                 },
                 "other/real.bin", {"link.bin", "other"}}),
    RowName());

// A descriptor that cannot go back: written as it comes, and a rewrite refused.
TEST(OutputFileNames, ADescriptorOfAPipeStreams) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    OutputFile file;
    ASSERT_TRUE(OpenOutput(file, "/dev/fd/" + std::to_string(ends[1]))) << file.error;
    close(ends[1]);
    EXPECT_FALSE(file.seekable);
    ASSERT_TRUE(WriteOutput(file, "stream", 6));
    EXPECT_FALSE(RewriteOutput(file, "S", 1, 0));
    ASSERT_TRUE(FinishOutput(file)) << file.error;
    char got[16] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 6);
    EXPECT_STREQ(got, "stream");
    close(ends[0]);
}

// The kernel's protected-symlink rule, whatever the system's setting: another
// user's link in a sticky folder anyone may write to is refused at once, in one line.
TEST(OutputFileNames, AnotherUsersLinkInAStickyFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the link to another user takes root";
    ScratchDirectory scratch;
    const std::string sticky = scratch.path + "/tmp";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    Put(scratch.path + "/victim", "earlier");
    ASSERT_EQ(symlink((scratch.path + "/victim").c_str(), (sticky + "/out.wav").c_str()), 0);
    ASSERT_EQ(lchown((sticky + "/out.wav").c_str(), 4242, 4242), 0);
    OutputFile file;
    EXPECT_FALSE(OpenOutput(file, sticky + "/out.wav"));
    EXPECT_NE(file.error.find("another user"), std::string::npos) << file.error;
    EXPECT_EQ(file.error.find('\n'), std::string::npos) << file.error;
    EXPECT_EQ(ReadWholeFile(scratch.path + "/victim"), "earlier");
    // A link to a folder, on the way to the name, no more.
    ASSERT_EQ(symlink(scratch.path.c_str(), (sticky + "/dir").c_str()), 0);
    ASSERT_EQ(lchown((sticky + "/dir").c_str(), 4242, 4242), 0);
    EXPECT_FALSE(OpenOutput(file, sticky + "/dir/new.wav"));
    EXPECT_NE(file.error.find("another user"), std::string::npos) << file.error;
    // The folder's owner's own link is followed, as the kernel does.
    ASSERT_EQ(lchown((sticky + "/out.wav").c_str(), 0, 0), 0);
    ASSERT_TRUE(OpenOutput(file, sticky + "/out.wav")) << file.error;
    AbandonOutput(file);
}

// Scratch names that a killed run left are cleaned by the next run in that
// folder; one that a live run holds (locked) stays.
TEST(OutputFileNames, StaleScratchIsCleanedAndLiveScratchKept) {
    ScratchDirectory scratch;
    Put(scratch.path + "/.intro-stale0", "left by a killed run");
    Put(scratch.path + "/.intro-live00", "a live run's");
    const int live = open((scratch.path + "/.intro-live00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    OutputFile file;
    ASSERT_TRUE(OpenOutput(file, scratch.path + "/out.bin")) << file.error;
    EXPECT_EQ(Names(scratch.path), std::set<std::string>{".intro-live00"});
    AbandonOutput(file);
    close(live);
}

// A signal that comes while an earlier file is replaced never finds the new one
// under a scratch name (a signal that ends the run there would leave it): the
// folder is looked at from a timer's signal, thousands of times, while files are placed.
int WatchedFolder = -1;
std::atomic<int> ScratchSeen{0};
std::atomic<int> Looks{0};

void LookForScratch(int) {
    alignas(8) static char entries[4096];
    lseek(WatchedFolder, 0, SEEK_SET);
    for (long n; (n = syscall(SYS_getdents64, WatchedFolder, entries, sizeof entries)) > 0;)
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const char*>(entries + at);
            const unsigned short length = *reinterpret_cast<const unsigned short*>(entry + 16);
            if (std::strncmp(entry + 19, ".intro-", 7) == 0) ScratchSeen.fetch_add(1);
            at += length;
        }
    Looks.fetch_add(1);
}

TEST(OutputFilePlace, NoSignalFindsAScratchName) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "/out.bin";
    Put(path, "earlier");
    WatchedFolder = open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(WatchedFolder, 0);
    struct sigaction action = {}, before = {};
    action.sa_handler = LookForScratch;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &before);
    const itimerval often = {{0, 20}, {0, 20}}, never = {};
    setitimer(ITIMER_REAL, &often, nullptr);
    for (int i = 0; i < 1000; ++i) {
        OutputFile file;
        ASSERT_TRUE(OpenOutput(file, path)) << file.error;
        ASSERT_TRUE(WriteOutput(file, "new", 3));
        ASSERT_TRUE(StageOutput(file));
        ASSERT_TRUE(PlaceOutput(file)) << file.error;
    }
    setitimer(ITIMER_REAL, &never, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    close(WatchedFolder);
    EXPECT_GT(Looks.load(), 100) << "the timer hardly came";
    EXPECT_EQ(ScratchSeen.load(), 0) << "of " << Looks.load() << " looks";
    EXPECT_EQ(ReadWholeFile(path), "new");
}
}  // namespace
