// A test's run of the program: a scratch folder with the song in it, and the
// program still running at the test's end ended there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/launcher.h"
#include "support/scratch.h"

struct SongRun : ::testing::Test {
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    int pid = -1;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
    void TearDown() override {
        if (pid > 0) FinishProgram(pid, 0);
    }
};
