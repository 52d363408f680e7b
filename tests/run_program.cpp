/*
 * Runs programs in a scratch folder and gives tests their exit code and output. Spawn forks and
 * sends both output streams to fixed files in the working folder. RunProgram blocks until the
 * program ends and reads them back, while StartWindowedProgram returns at once and leaves the
 * waiting to WaitForProgram. A second run in the same folder overwrites the first one's output.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

ScratchDirectory::ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/intro-test-XXXXXX";
    // mkdtemp replaces the six X in place, so path holds the real folder name from here on.
    if (mkdtemp(path.data()) == nullptr) std::abort();
}

ScratchDirectory::~ScratchDirectory() {
    // A failed test keeps its folder for inspection. Outside a running test there is no test info,
    // hence the question marks.
    if (::testing::Test::HasFailure()) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::printf("Scratch folder of %s.%s kept: %s\n", test != nullptr ? test->test_suite_name() : "?",
                    test != nullptr ? test->name() : "?", path.c_str());
        std::fflush(stdout);
        return;
    }
    std::error_code ignored;  // a folder that cannot go is no failure of the test
    std::filesystem::remove_all(path, ignored);
}

namespace {
// The show's own programs take host options; the build's tools do not.
bool IsShowProgram(const std::string& program) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    const std::string name = program.substr(program.rfind('/') + 1);
    return name.rfind("intro", 0) == 0;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& directory, bool headless) {
    const std::string outPath = directory + "/.stdout";
    const std::string errPath = directory + "/.stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit, never by returning: it must not run on as a second copy
        // of the tests or flush output buffers inherited from the parent.
        if (chdir(directory.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        if (headless && IsShowProgram(program)) argv.push_back(const_cast<char*>("--headless"));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv failed; 127 is also what a shell reports for a command it cannot
        // find.
        _exit(127);
    }
    return pid;
}

// Follows the shell's convention: an exit with 3 gives 3, death by signal 9 gives 128 + 9 = 137.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
    const pid_t pid = Spawn(program, args, directory, true);
    int status = 0;
    waitpid(pid, &status, 0);
    ProgramRun run;
    run.exitCode = ExitCodeOf(status);
    run.out = ReadWholeFile(directory + "/.stdout");
    run.err = ReadWholeFile(directory + "/.stderr");
    return run;
}

int StartWindowedProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
    return Spawn(program, args, directory, false);
}

// Polls every 5 ms, at least once even with a timeout of 0. On -1 the process is neither killed
// nor reaped, so the same pid can be waited for again.
int WaitForProgram(int pid, int timeoutMs) {
    for (int waited = 0;; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return ExitCodeOf(status);
        if (waited >= timeoutMs) return -1;
        usleep(5000);
    }
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void CopyFile(const std::string& from, const std::string& to) {
    std::ofstream(to, std::ios::binary) << ReadWholeFile(from);
}

// The space after kind makes it match a whole first word: "key" takes "key 5" but not "keys 5". An
// empty kind takes every line.
std::vector<std::string> TraceLines(const std::string& path, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    while (std::getline(in, line))
        if (kind.empty() || line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    return lines;
}
