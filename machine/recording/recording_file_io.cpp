/*
 * Keeps the position in the caller's `at`: a seek is arithmetic alone, and only a read that
 * returned bytes moves it on.
 */
#include "machine/recording/recording_file_io.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>

#include "machine/platform/positioned_io.h"

int64_t SeekRecordingFile(uint64_t& at, uint64_t bytes, int64_t offset, int whence) {
    // A question about size, answered without moving `at`.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(bytes);
    whence &= ~AVSEEK_FORCE;
    const int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(at) : whence == SEEK_END ? static_cast<int64_t>(bytes) : 0;
    // Only a target before the start is refused, with `at` unchanged; one past `bytes` is
    // accepted.
    if (base + offset < 0) return AVERROR(EINVAL);
    at = static_cast<uint64_t>(base + offset);
    return static_cast<int64_t>(at);
}

int ReadRecordingFile(int fd, uint64_t start, uint64_t& at, uint8_t* data, int size) {
    const int64_t n = ReadAt(fd, data, static_cast<size_t>(size), start + at);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    at += static_cast<uint64_t>(n);
    return static_cast<int>(n);
}
