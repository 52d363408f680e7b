// FFmpeg's read and seek callbacks over a recording file at a position of its
// own: the encoder's writes and its muxer's read-back, and the check that
// reads the finished file, move through it the same way.
#pragma once

#include <cstdint>

// FFmpeg's seek: `at` moved to `offset` from `whence` in a file of `bytes`;
// the new position, the size for AVSEEK_SIZE, AVERROR(EINVAL) before the start.
int64_t SeekRecordingFile(uint64_t& at, uint64_t bytes, int64_t offset, int whence);
// FFmpeg's read: up to `size` bytes at `start + at`, `at` moved past them;
// the bytes read, AVERROR_EOF at the end, AVERROR(errno) on a failure.
int ReadRecordingFile(int fd, uint64_t start, uint64_t& at, uint8_t* data, int size);
