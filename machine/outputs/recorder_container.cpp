#include "machine/outputs/recorder_container.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "machine/outputs/output_file.h"

namespace {
// Reads at offsets through a buffer, as the checks step through the file.
struct Reader {
    int fd;
    uint64_t size;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
    uint64_t bufferStart = 0, bufferEnd = 0;

    // `n` bytes at `at` (n <= the buffer); false past the end or on a read error.
    bool Read(uint64_t at, void* out, size_t n) {
        if (at + n > size) return false;
        if (at < bufferStart || at + n > bufferEnd) {
            const ssize_t got = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
            if (got < static_cast<ssize_t>(n)) return false;
            bufferStart = at;
            bufferEnd = at + static_cast<uint64_t>(got);
        }
        std::memcpy(out, buffer.data() + (at - bufferStart), n);
        return true;
    }
    bool Byte(uint64_t at, uint8_t& b) { return Read(at, &b, 1); }
};

uint64_t BigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Top-level boxes from the first byte to the last: ftyp first, then the index (moov) and the media (mdat).
bool Mp4IsWhole(Reader& r, std::string& wrong) {
    bool ftyp = false, moov = false, mdat = false;
    for (uint64_t at = 0; at < r.size;) {
        uint8_t head[16];
        if (!r.Read(at, head, 8)) return wrong = "it ends inside a box's header", false;
        uint64_t size = BigEndian(head, 4), header = 8;
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (size == 1) {
            if (!r.Read(at + 8, head + 8, 8)) return wrong = "it ends inside a box's header", false;
            size = BigEndian(head + 8, 8);
            header = 16;
        }
        // A size of 0 runs to the end: a box the encoder never closed.
        if (size < header) return wrong = "a box of no size", false;
        if (size > r.size - at) return wrong = "it ends inside its " + Shown(type) + " box", false;
        if (at == 0 && type != "ftyp") return wrong = "it does not start with a file type box", false;
        ftyp |= type == "ftyp";
        moov |= type == "moov";
        mdat |= type == "mdat";
        at += size;
    }
    if (!ftyp) return wrong = "it is empty", false;
    if (!moov) return wrong = "it has no index", false;
    if (!mdat) return wrong = "it has no media", false;
    return true;
}

// An EBML variable-length number at `at`: its length in bytes and value; the
// size marker kept for an element's id, dropped for its size.
bool Vint(Reader& r, uint64_t at, bool keepMarker, size_t& length, uint64_t& value, bool& unknown) {
    uint8_t first;
    if (!r.Byte(at, first) || first == 0) return false;
    length = 1;
    while ((first & (0x80 >> (length - 1))) == 0) ++length;
    uint8_t bytes[8];
    if (!r.Read(at, bytes, length)) return false;
    value = BigEndian(bytes, length);
    const uint64_t marker = uint64_t{1} << (7 * length);
    if (!keepMarker) value &= marker - 1;
    unknown = !keepMarker && value == marker - 1;
    return true;
}

// The EBML header, then one segment whose stated size ends with the file.
bool MatroskaIsWhole(Reader& r, std::string& wrong) {
    uint64_t at = 0;
    for (int element = 0; element < 2; ++element) {
        size_t idLength, sizeLength;
        uint64_t id, size;
        bool unknown;
        if (!Vint(r, at, true, idLength, id, unknown) || !Vint(r, at + idLength, false, sizeLength, size, unknown))
            return wrong = at == 0 ? "it is empty" : "it ends before its segment", false;
        const uint64_t expected = element == 0 ? 0x1A45DFA3 : 0x18538067;
        if (id != expected) return wrong = element == 0 ? "it does not start with an EBML header" : "no segment after its header", false;
        if (unknown) return wrong = "its segment was never closed", false;
        at += idLength + sizeLength;
        if (size > r.size - at) return wrong = "it ends inside its segment", false;
        at += size;
    }
    if (at != r.size) return wrong = "more after its segment", false;
    return true;
}

// Data sub-blocks from `at` to their empty end block.
bool SkipSubBlocks(Reader& r, uint64_t& at) {
    for (;;) {
        uint8_t n;
        if (!r.Byte(at, n)) return false;
        at += 1 + n;
        if (n == 0) return true;
    }
}

// The header and screen, then extensions and images block by block to the trailer, the last byte.
bool GifIsWhole(Reader& r, std::string& wrong) {
    uint8_t head[13];
    if (!r.Read(0, head, 13)) return wrong = r.size == 0 ? "it is empty" : "it ends inside its header", false;
    if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0) return wrong = "no GIF header", false;
    uint64_t at = 13;
    if (head[10] & 0x80) at += 3u << ((head[10] & 7) + 1);
    uint64_t images = 0;
    for (;;) {
        uint8_t kind;
        if (!r.Byte(at, kind)) return wrong = "it ends before its trailer", false;
        if (kind == 0x3B) {
            if (at + 1 != r.size) return wrong = "more after its trailer", false;
            if (images == 0) return wrong = "it holds no picture", false;
            return true;
        }
        if (kind == 0x21) {
            at += 2;
        } else if (kind == 0x2C) {
            uint8_t descriptor[9];
            if (!r.Read(at + 1, descriptor, 9)) return wrong = "it ends inside a picture", false;
            at += 10;
            if (descriptor[8] & 0x80) at += 3u << ((descriptor[8] & 7) + 1);
            at += 1;  // the LZW code size
            ++images;
        } else {
            return wrong = "a block of no known kind", false;
        }
        if (!SkipSubBlocks(r, at)) return wrong = "it ends inside a picture", false;
    }
}
}  // namespace

const char* VideoFormName(VideoForm form) {
    switch (form) {
        case VideoForm::Mp4: return "MP4";
        case VideoForm::Matroska: return "Matroska";
        case VideoForm::WebM: return "WebM";
        case VideoForm::Gif: return "GIF";
    }
    return "video";
}

bool VideoFileIsWhole(int fd, VideoForm form, std::string& wrong) {
    struct stat info = {};
    if (fstat(fd, &info) != 0) return wrong = "it cannot be read", false;
    Reader r{fd, static_cast<uint64_t>(info.st_size)};
    switch (form) {
        case VideoForm::Mp4: return Mp4IsWhole(r, wrong);
        case VideoForm::Matroska:
        case VideoForm::WebM: return MatroskaIsWhole(r, wrong);
        case VideoForm::Gif: return GifIsWhole(r, wrong);
    }
    return wrong = "no check for its form", false;
}
