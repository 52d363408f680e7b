// A test's scratch folder, and the files a run leaves there read back.
#pragma once

#include <string>
#include <vector>

// A fresh empty directory under TMPDIR (or /tmp), gone with all it holds when
// this goes, a failed test's too; with INTRO_KEEP_SCRATCH=1 in the environment
// a failed test's folder is kept to be looked into, its path printed with the
// test's failures.
struct ScratchDirectory {
    std::string path;
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
};
std::string ReadWholeFile(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);
// The trace's lines of one kind ("frame", "port", ...), or all of them for "".
std::vector<std::string> TraceLines(const std::string& path, const std::string& kind);
// A text's lines, without their newlines.
std::vector<std::string> Lines(const std::string& text);
