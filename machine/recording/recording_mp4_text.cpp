#include "machine/recording/recording_mp4_text.h"

#include <cstdint>
#include <cstring>

#include "machine/platform/file_space.h"
#include "machine/platform/positioned_io.h"

namespace {
uint64_t BigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

struct Box {
    uint64_t at = 0, body = 0, end = 0;   // the box's start, its contents' start, its end
    char type[5] = {};
};

// The box at `at` inside [at, end); false when there is none whole there.
bool BoxAt(int fd, uint64_t at, uint64_t end, Box& box) {
    uint8_t head[16];
    if (at + 8 > end || ReadAt(fd, head, 8, at) != 8) return false;
    uint64_t size = BigEndian(head, 4), header = 8;
    if (size == 1) {
        if (ReadAt(fd, head + 8, 8, at + 8) != 8) return false;
        size = BigEndian(head + 8, 8);
        header = 16;
    }
    if (size < header || size > end - at) return false;
    box.at = at;
    box.body = at + header;
    box.end = at + size;
    std::memcpy(box.type, head + 4, 4);
    return true;
}

// The first box of `type` directly inside [from, end).
bool Child(int fd, uint64_t from, uint64_t end, const char* type, Box& found) {
    for (Box box; BoxAt(fd, from, end, box); from = box.end)
        if (std::memcmp(box.type, type, 4) == 0) return found = box, true;
    return false;
}
}  // namespace

bool TurnMp4TextTracksOff(int fd) {
    const uint64_t size = OpenFileBytes(fd);
    if (size == 0) return false;
    Box moov;
    if (!Child(fd, 0, size, "moov", moov)) return false;
    bool turned = false;
    Box trak;
    for (uint64_t at = moov.body; BoxAt(fd, at, moov.end, trak); at = trak.end) {
        Box tkhd, mdia, hdlr;
        if (std::memcmp(trak.type, "trak", 4) != 0 || !Child(fd, trak.body, trak.end, "tkhd", tkhd) ||
            !Child(fd, trak.body, trak.end, "mdia", mdia) || !Child(fd, mdia.body, mdia.end, "hdlr", hdlr))
            continue;
        // hdlr: version and flags, pre_defined, then the handler's type.
        char handler[4];
        if (ReadAt(fd, handler, 4, hdlr.body + 8) != 4) continue;
        if (std::memcmp(handler, "sbtl", 4) != 0 && std::memcmp(handler, "text", 4) != 0) continue;
        // tkhd: a version byte, then 24 bits of flags, the lowest "enabled".
        uint8_t lowFlags;
        if (ReadAt(fd, &lowFlags, 1, tkhd.body + 3) != 1) continue;
        lowFlags = static_cast<uint8_t>(lowFlags & ~1u);
        turned |= WriteAt(fd, &lowFlags, 1, tkhd.body + 3) == 1;
    }
    return turned;
}
