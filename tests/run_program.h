// Runs one of the built programs in a directory of its own and collects what it left.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1;
    std::string out;     // standard output
    std::string err;     // standard error
};

// A fresh empty directory under TMPDIR (or /tmp), gone with all it holds when
// this goes, unless the running test has failed: then it is kept to be looked
// into, and its path is printed with the test's failures.
struct ScratchDirectory {
    std::string path;
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
};
// Runs program with args in directory (the show's programs on the headless host); standard input is empty.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory);
// The same in a window (no --headless): started, then waited for.
int StartWindowedProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory);
// The exit code (128 + signal for a signal), or -1 when it has not ended within timeoutMs.
int WaitForProgram(int pid, int timeoutMs);
std::string ReadWholeFile(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);
std::vector<std::string> TraceLines(const std::string& path, const std::string& kind);
