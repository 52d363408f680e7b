/*
 * Measures through the open descriptor, so a file renamed or deleted meanwhile still gets its
 * answer.
 */
#include "machine/platform/file_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

uint64_t OpenFileBytes(int fd) {
    struct stat info = {};
    return fd >= 0 && fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool DiskRoomBelow(int fd, uint64_t bytes) {
    struct statvfs disk = {};
    if (fd < 0 || fstatvfs(fd, &disk) != 0) return false;
    // root may use the blocks kept back for it
    const uint64_t blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    // Both counts are in units of f_frsize: 1000 blocks of 4096 leave 4096000 bytes.
    return blocks * disk.f_frsize < bytes;
}
