/*
 * Hands over to pread and pwrite, which may move fewer bytes than asked even before the file's
 * end.
 */
#include "machine/platform/positioned_io.h"

#include <unistd.h>

int64_t ReadAt(int fd, void* data, size_t size, uint64_t offset) { return pread(fd, data, size, static_cast<off_t>(offset)); }

int64_t WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return pwrite(fd, data, size, static_cast<off_t>(offset));
}
