// A WAV file's 32-bit sizes hold 11:59:54 of sound: a run that would write
// more fails there in one line, and no WAV of wrong sizes is left. The limit
// is made small so that the test need not write 4 GiB.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "machine/outputs/wav_file.h"
#include "support/scratch.h"
#include "support/test_entries.h"

namespace {
TEST(WavLimit, ALongerRunFailsInOneLineAndLeavesNoFile) {
    ScratchDirectory scratch;
    const std::string path = scratch.path + "/long.wav";
    SetWavLimitForTests(2000);
    std::string error;
    ASSERT_EQ(OpenWav({path}, error), 0) << error;
    const std::vector<int16_t> samples(600, 100);
    EXPECT_TRUE(AppendWav(samples.data(), samples.size()));
    EXPECT_FALSE(AppendWav(samples.data(), samples.size()));  // 2,400 bytes: past the limit
    const std::string failure = WavFailure(0);
    EXPECT_NE(failure.find("4 GiB"), std::string::npos) << failure;
    EXPECT_NE(failure.find("long.wav"), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos);
    EXPECT_FALSE(FinishWav(0, {}, error));
    AbandonWav(0);
    SetWavLimitForTests(0xFFFFFFFFu - 36);
    struct stat info;
    EXPECT_NE(stat(path.c_str(), &info), 0) << "a WAV of wrong sizes was left";
}
}  // namespace
