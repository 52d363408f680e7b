// Reads and writes at a place in a file, without moving where the next
// plain read or write of it goes (POSIX pread and pwrite). A file that has no
// places (a pipe) fails with ESPIPE.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes read or written (fewer at the file's end), or -1 with errno.
int64_t ReadAt(int fd, void* data, size_t size, uint64_t offset);
int64_t WriteAt(int fd, const void* data, size_t size, uint64_t offset);
