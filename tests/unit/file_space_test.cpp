// An open file's size and its disk's room, as the recorder reads them while
// the encoder writes (machine/platform/file_space.h; the Windows build runs these too).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/platform/file_space.h"
#include "support/scratch.h"

namespace {
TEST(FileSpace, TellsAnOpenFilesSizeAsItGrowsAndItsDisksRoom) {
    ScratchDirectory scratch;
    std::FILE* f = std::fopen((scratch.path + "/growing.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const int fd = fileno(f);
    EXPECT_EQ(OpenFileBytes(fd), 0u);
    const std::string bytes(70000, 'x');
    for (const uint64_t size : {uint64_t{70000}, uint64_t{140000}}) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fflush(f), 0);
        EXPECT_EQ(OpenFileBytes(fd), size);
    }
    // No disk has less than nothing left, nor all the bytes there are.
    EXPECT_FALSE(DiskRoomBelow(fd, 0));
    EXPECT_TRUE(DiskRoomBelow(fd, UINT64_MAX));
    std::fclose(f);
    // What cannot be told is told as nothing.
    EXPECT_EQ(OpenFileBytes(-1), 0u);
    EXPECT_FALSE(DiskRoomBelow(-1, UINT64_MAX));
}
}  // namespace
