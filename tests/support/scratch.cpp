/*
 * Gives a test a folder that lives as long as its object, and reads text files back whole or by
 * line. The constructor makes the folder, and the destructor removes it unless the test has failed
 * and the environment asks to keep it. The line readers build on whole strings, so a file that
 * cannot be opened simply gives no lines.
 */
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

ScratchDirectory::ScratchDirectory() {
    // TMPDIR (TMP on Windows), else the system's own.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        path = ((error ? std::filesystem::path("/tmp") : base) / ("intro-test-" + std::to_string(random() % 1000000000u))).string();
        // False for a name already taken, so two tests never share a folder; the loop then draws
        // another number.
        if (std::filesystem::create_directory(path, error)) return;
    }
    std::abort();
}

ScratchDirectory::~ScratchDirectory() {
    const char* keep = std::getenv("INTRO_KEEP_SCRATCH");
    if (::testing::Test::HasFailure() && keep != nullptr && std::string(keep) == "1") {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::printf("Scratch folder of %s.%s kept: %s\n", test != nullptr ? test->test_suite_name() : "?",
                    test != nullptr ? test->name() : "?", path.c_str());
        std::fflush(stdout);
        return;
    }
    std::error_code ignored;  // a folder that cannot go is no failure of the test
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    std::filesystem::remove_all(path, ignored);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void CopyFile(const std::string& from, const std::string& to) {
    // The temporary stream closes at the end of this statement, so the copy is complete on return.
    std::ofstream(to, std::ios::binary) << ReadWholeFile(from);
}

std::vector<std::string> TraceLines(const std::string& path, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    // The added space makes the kind match as a whole word: "frame" takes "frame 12" but not
    // "frames 12".
    while (std::getline(in, line))
        if (kind.empty() || line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\n" gives one line, "a\n\nb" three, and empty text
    // none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
