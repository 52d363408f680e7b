/*
 * Reads a finished video back and decides whether it is complete and holds the frames that were
 * sent. A check runs in two passes over the same open file: the first walks the container's outer
 * structure to its last byte, the second finds the video track and takes its frame count and
 * length. Both passes read through a small buffered reader and step by the sizes stored in the
 * file, so those sizes are compared with the space left before they are followed. The second pass
 * reports in the container's own time steps, and the final comparison converts the expected length
 * to those steps. A failed check leaves its reason in `wrong`, worded to fit inside the caller's
 * message.
 */
#include "machine/outputs/recorder_container.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/outputs/output_file.h"
#include "machine/platform/positioned_io.h"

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
            // The refill starts at the wanted offset, so small forward steps are served from
            // memory until they pass the 65,536 bytes. Near the file's end fewer bytes arrive,
            // which is fine while the `n` asked for are among them. The comparison is signed so
            // that a negative result counts as a failure, not as a huge count.
            const int64_t got = ReadAt(fd, buffer.data(), buffer.size(), at);
            if (got < static_cast<ssize_t>(n)) return false;
            bufferStart = at;
            bufferEnd = at + static_cast<uint64_t>(got);
        }
        std::memcpy(out, buffer.data() + (at - bufferStart), n);
        return true;
    }
    bool Byte(uint64_t at, uint8_t& b) { return Read(at, &b, 1); }
};

// The first byte is the most significant: 00 00 01 00 gives 256. `n` is at most 8, since further
// bytes would push the first ones out of the value.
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
        // The comma operator stores the reason and then yields false, so a check sets `wrong` and
        // fails in one statement. On success `wrong` is left as it was.
        if (!r.Read(at, head, 8)) return wrong = "it ends inside a box's header", false;
        uint64_t size = BigEndian(head, 4), header = 8;
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        // A 32-bit size of 1 says the real size is in the eight bytes after the type, which makes
        // the header 16 bytes long. Media over 4 GB needs this form.
        if (size == 1) {
            if (!r.Read(at + 8, head + 8, 8)) return wrong = "it ends inside a box's header", false;
            size = BigEndian(head + 8, 8);
            header = 16;
        }
        // A size of 0 runs to the end: a box the encoder never closed.
        if (size < header) return wrong = "a box of no size", false;
        // Subtracting cannot go below zero, as the loop holds `at` under the file's size, while
        // `at + size` could wrap with a 64-bit size. The type is four arbitrary bytes from the
        // file, hence `Shown` before it enters a message.
        if (size > r.size - at) return wrong = "it ends inside its " + Shown(type) + " box", false;
        if (at == 0 && type != "ftyp") return wrong = "it does not start with a file type box", false;
        ftyp |= type == "ftyp";
        moov |= type == "moov";
        mdat |= type == "mdat";
        at += size;
    }
    // Any first box of another type has already returned, so `ftyp` is still false here only when
    // the loop never ran, that is, for a file of no bytes.
    if (!ftyp) return wrong = "it is empty", false;
    if (!moov) return wrong = "it has no index", false;
    if (!mdat) return wrong = "it has no media", false;
    return true;
}

// An EBML variable-length number at `at`: its length in bytes and value; the
// size marker kept for an element's id, dropped for its size.
bool Vint(Reader& r, uint64_t at, bool keepMarker, size_t& length, uint64_t& value, bool& unknown) {
    uint8_t first;
    // A zero byte has no marker bit for the loop below to stop at. Refusing it keeps the length
    // within 1 to 8, which is what `bytes` can hold.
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
        // Ids are compared with their marker bits still in them, the way Matroska's ids are
        // usually written.
        const uint64_t expected = element == 0 ? 0x1A45DFA3 : 0x18538067;
        if (id != expected) return wrong = element == 0 ? "it does not start with an EBML header" : "no segment after its header", false;
        // A muxer that writes front to back leaves the size unknown until it goes back to fill it
        // in. An unknown size here therefore counts as an unfinished file.
        if (unknown) return wrong = "its segment was never closed", false;
        at += idLength + sizeLength;
        if (size > r.size - at) return wrong = "it ends inside its segment", false;
        at += size;
    }
    // The segment fits in the file by now, so a difference can only be bytes left over behind it.
    if (at != r.size) return wrong = "more after its segment", false;
    return true;
}

// Data sub-blocks from `at` to their empty end block.
bool SkipSubBlocks(Reader& r, uint64_t& at) {
    for (;;) {
        uint8_t n;
        if (!r.Byte(at, n)) return false;
        // One length byte and then that many data bytes: with `at` 100 and a length of 5 the next
        // block is at 106. The empty block is stepped over too, so on success `at` stands on
        // whatever follows the chain.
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
    // Bit 7 of the flags says a colour table follows, and the low three bits give its size as 3
    // bytes times 2 to the power n+1. With n = 7 that is 768 bytes, so the first block is at 781.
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
            // The introducer and the label; what is left of an extension is read as sub-blocks, so
            // its kind need not be known.
            at += 2;
        } else if (kind == 0x2C) {
            uint8_t descriptor[9];
            if (!r.Read(at + 1, descriptor, 9)) return wrong = "it ends inside a picture", false;
            // The separator byte and the nine of the descriptor. A picture's own colour table, if
            // flagged, comes before the code size and the picture's data.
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

// What a container says of its video: frames, and their length in `unit` steps
// of a second (1/unit s each); found false when it has no video track.
struct VideoFound {
    bool found = false;
    uint64_t frames = 0;
    uint64_t length = 0;
    uint64_t unit = 1;      // steps a second
    uint64_t step = 1;      // the container's own resolution of time, in those steps
};

// A failed read or a field wider than 8 bytes gives 0, the same as a stored 0. Callers must take 0
// as "nothing usable", as the checks on box sizes and time scales do.
uint64_t Uint(Reader& r, uint64_t at, size_t n) {
    uint8_t bytes[8] = {};
    if (n > 8 || !r.Read(at, bytes, n)) return 0;
    return BigEndian(bytes, n);
}

// MP4: the track whose handler is 'vide': its media header's length and its sample count.
void Mp4Boxes(Reader& r, uint64_t at, uint64_t end, VideoFound& found, bool& video, uint64_t& timescale, uint64_t& duration,
              uint64_t& samples) {
    // Walks the boxes between `at` and `end`, calling itself for those that contain others. The
    // values come back through the references: a track's header, handler and sample table lie at
    // different depths, and all of them fill the variables of the `trak` branch that began the
    // descent.
    while (at + 8 <= end) {
        uint8_t head[8];
        if (!r.Read(at, head, 8)) return;
        uint64_t size = BigEndian(head, 4), header = 8;
        if (size == 1) {
            size = Uint(r, at + 8, 8);
            header = 16;
        }
        if (size < header || size > end - at) return;
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        const uint64_t body = at + header;
        if (type == "trak") {
            // Fresh variables for each track, so that a sound track's time scale or sample count
            // cannot mix with the video's. The first video track with a usable time scale is kept,
            // and later ones are passed over.
            bool isVideo = false;
            uint64_t scale = 0, length = 0, count = 0;
            Mp4Boxes(r, body, at + size, found, isVideo, scale, length, count);
            if (isVideo && !found.found && scale > 0) {
                found = VideoFound{true, count, length, scale, 1};
            }
        } else if (type == "mdia" || type == "minf" || type == "stbl") {
            Mp4Boxes(r, body, at + size, found, video, timescale, duration, samples);
        } else if (type == "hdlr") {
            uint8_t handler[4] = {};
            // The handler type lies after four bytes of version and flags and four more. Or-ing
            // means that a later handler box of another type in the same track does not undo a
            // match.
            video |= r.Read(body + 8, handler, 4) && std::memcmp(handler, "vide", 4) == 0;
        } else if (type == "mdhd") {
            uint8_t version = 0;
            r.Byte(body, version);
            // Version 1 stores the two dates before the time scale in 8 bytes each instead of 4,
            // which moves the scale from offset 12 to 20, and widens the duration to 8 bytes.
            timescale = Uint(r, body + (version == 1 ? 20 : 12), 4);
            duration = Uint(r, body + (version == 1 ? 24 : 16), version == 1 ? 8 : 4);
        } else if (type == "stsz") {
            // The sample count follows the version and flags and the common sample size. A video
            // sample is one frame, so this is the frame count.
            samples = Uint(r, body + 8, 4);
        }
        at += size;
    }
}

void Mp4Video(Reader& r, VideoFound& found) {
    for (uint64_t at = 0; at + 8 <= r.size;) {
        uint64_t size = Uint(r, at, 4), header = 8;
        uint8_t type[4] = {};
        r.Read(at + 4, type, 4);
        if (size == 1) {
            size = Uint(r, at + 8, 8);
            header = 16;
        }
        if (size < header || size > r.size - at) return;
        bool video = false;
        uint64_t timescale = 0, duration = 0, samples = 0;
        // The track data sits under `moov`; other top-level boxes, the media among them, are
        // stepped over unread. The last four arguments only satisfy the signature, since the
        // result comes back in `found`.
        if (std::memcmp(type, "moov", 4) == 0) Mp4Boxes(r, at + header, at + size, found, video, timescale, duration, samples);
        at += size;
    }
}

// Matroska: the video track's blocks, and the latest time among them.
struct MatroskaTrack {
    uint64_t number = 0, type = 0, blocks = 0;
    // Starting from the opposite extremes lets the first block set both. They mean nothing while
    // `blocks` is 0, so that must be tested before subtracting them.
    int64_t first = INT64_MAX, last = INT64_MIN;
};

void MatroskaElements(Reader& r, uint64_t at, uint64_t end, std::vector<MatroskaTrack>& tracks, uint64_t& scale, uint64_t& cluster,
                      MatroskaTrack* entry) {
    // `scale` and `cluster` are shared by all levels of the recursion, while `entry` is set only
    // inside a track's entry. Bad data ends the level it is found in; the level above goes on
    // after that element's stated end.
    while (at < end) {
        size_t idLength, sizeLength;
        uint64_t id, size;
        bool unknown;
        if (!Vint(r, at, true, idLength, id, unknown) || !Vint(r, at + idLength, false, sizeLength, size, unknown) || unknown) return;
        const uint64_t body = at + idLength + sizeLength;
        if (size > end - body) return;
        switch (id) {
            case 0x18538067:  // the segment
            case 0x1654AE6B:  // its tracks
            case 0x1549A966:  // its information
            case 0xA0:        // a block group
                MatroskaElements(r, body, body + size, tracks, scale, cluster, entry);
                break;
            case 0x1F43B675:  // a cluster: its own time first
                // Block times are relative to their cluster, so the time of the cluster before
                // must not carry over.
                cluster = 0;
                MatroskaElements(r, body, body + size, tracks, scale, cluster, entry);
                break;
            case 0xAE: {      // a track's entry
                MatroskaTrack track;
                MatroskaElements(r, body, body + size, tracks, scale, cluster, &track);
                tracks.push_back(track);
                break;
            }
            case 0xD7:
                // Outside a track's entry there is nothing to fill, and the element is ignored.
                if (entry != nullptr) entry->number = Uint(r, body, size);
                break;
            case 0x83:
                if (entry != nullptr) entry->type = Uint(r, body, size);
                break;
            case 0x2AD7B1: scale = Uint(r, body, size); break;
            case 0xE7: cluster = Uint(r, body, size); break;
            case 0xA3:        // a simple block, or a group's block: its track, then its time from the cluster's
            case 0xA1: {
                size_t length;
                uint64_t number;
                bool none;
                if (!Vint(r, body, false, length, number, none)) return;
                // The offset is signed, as a block may lie before its cluster's time: FF F6 is
                // -10, so in a cluster at 5,000 the block is at 4,990.
                const int16_t relative = static_cast<int16_t>(Uint(r, body + length, 2));
                const int64_t time = static_cast<int64_t>(cluster) + relative;
                // Blocks count only for tracks already listed, so the track entries have to
                // precede the clusters in the file.
                for (MatroskaTrack& track : tracks)
                    if (track.number == number) {
                        ++track.blocks;
                        track.first = std::min(track.first, time);
                        track.last = std::max(track.last, time);
                    }
                break;
            }
            default: break;
        }
        at = body + size;
    }
}

void MatroskaVideo(Reader& r, const VideoExpected& expected, VideoFound& found) {
    std::vector<MatroskaTrack> tracks;
    // Matroska's default of 1,000,000 ns a step, or 1,000 steps a second, for a file that does not
    // state its scale.
    uint64_t scale = 1000000, cluster = 0;
    MatroskaElements(r, 0, r.size, tracks, scale, cluster, nullptr);
    for (const MatroskaTrack& track : tracks)
        if (track.type == 1 && scale > 0) {
            // From the first frame's start (the muxer may move it on from 0) to the last's, and one frame more.
            const uint64_t unit = std::max<uint64_t>(1, 1000000000 / scale);  // steps a second (scale in nanoseconds)
            // A block gives its start but not its length, so the last frame's length comes from
            // the expected rate. At 1/70 s a frame and 1,000 steps a second it is 14: blocks from
            // 0 to 9,986 make 10,000, the length of 700 frames.
            const uint64_t frame = unit * expected.frameNum / expected.frameDen;
            const uint64_t span = track.blocks > 0 ? static_cast<uint64_t>(track.last - track.first) : 0;
            found = VideoFound{true, track.blocks, track.blocks > 0 ? span + frame : 0, unit, 1};
            return;
        }
}

// GIF: its pictures, and their delays in hundredths of a second.
void GifVideo(Reader& r, VideoFound& found) {
    uint8_t head[13];
    if (!r.Read(0, head, 13)) return;
    uint64_t at = 13;
    if (head[10] & 0x80) at += 3u << ((head[10] & 7) + 1);
    found = VideoFound{true, 0, 0, 100, 1};
    for (;;) {
        uint8_t kind;
        if (!r.Byte(at, kind) || kind == 0x3B) return;
        if (kind == 0x21) {
            uint8_t label = 0;
            r.Byte(at + 1, label);
            // The graphic control extension carries the delay of the picture after it, low byte
            // first, behind the introducer, label, block size and flags: 2C 01 is 300, or 3 s.
            // `at` then moves on by 2 as for any extension, so its data is still skipped as
            // sub-blocks.
            if (label == 0xF9) {
                uint8_t delay[2] = {};
                r.Read(at + 4, delay, 2);
                found.length += static_cast<uint64_t>(delay[0] | delay[1] << 8);
            }
            at += 2;
        } else if (kind == 0x2C) {
            uint8_t descriptor[9];
            if (!r.Read(at + 1, descriptor, 9)) return;
            at += 10;
            if (descriptor[8] & 0x80) at += 3u << ((descriptor[8] & 7) + 1);
            at += 1;
            ++found.frames;
        } else {
            return;
        }
        if (!SkipSubBlocks(r, at)) return;
    }
}

std::string Seconds(uint64_t steps, uint64_t unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(steps) / static_cast<double>(unit));
    return text;
}
}  // namespace

const char* VideoFormName(VideoForm form) {
    switch (form) {
        case VideoForm::Mp4: return "MP4";
        case VideoForm::Matroska: return "Matroska";
        case VideoForm::WebM: return "WebM";
        case VideoForm::Gif: return "GIF";
    }
    // Reached only by a value outside the named forms. The names are string literals, so the
    // caller has nothing to free.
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

bool VideoFileHolds(int fd, VideoForm form, const VideoExpected& expected, std::string& wrong) {
    // The finders below stop silently at data they cannot follow. Checking the structure first
    // means that a cut-off file is reported as such and not as one with too few frames.
    if (!VideoFileIsWhole(fd, form, wrong)) return false;
    struct stat info = {};
    if (fstat(fd, &info) != 0) return wrong = "it cannot be read", false;
    Reader r{fd, static_cast<uint64_t>(info.st_size)};
    VideoFound found;
    switch (form) {
        case VideoForm::Mp4: Mp4Video(r, found); break;
        case VideoForm::Matroska:
        case VideoForm::WebM: MatroskaVideo(r, expected, found); break;
        case VideoForm::Gif: GifVideo(r, found); break;
    }
    if (!found.found) return wrong = "it has no video track", false;
    const uint64_t frames = expected.frames;
    // One frame more or less is accepted: 699 to 701 for 700 sent. The 1 is added on either side,
    // never subtracted, because the counts are unsigned and may be 0.
    if (found.frames + 1 < frames || found.frames > frames + 1)
        return wrong = "it holds " + std::to_string(found.frames) + " frames of the " + std::to_string(frames) + " sent", false;
    // Lengths in the container's steps: within one frame, and the container's rounding of it.
    const uint64_t length = frames * expected.frameNum * found.unit / expected.frameDen;
    // One frame rounded up, plus one container step. For 700 frames of 1/70 s at 1,000 steps a
    // second the length is 10,000 and the slack 15 + 1 = 16, so 9,984 to 10,016 passes.
    const uint64_t slack = (expected.frameNum * found.unit + expected.frameDen - 1) / expected.frameDen + found.step;
    if (found.length + slack < length || found.length > length + slack)
        return wrong = "it lasts " + Seconds(found.length, found.unit) + " of the " + Seconds(length, found.unit) + " sent", false;
    return true;
}
