/*
 * Reads and writes share one path: check the handle, note the position, transfer at the offset,
 * put the position back. The position moves for a moment, so plain reads and writes of the
 * descriptor must not run meanwhile.
 */
#include "machine/platform/positioned_io.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace {
// A handle's own position moves with an OVERLAPPED read or write: it is put back.
int64_t AtPlace(int fd, uint64_t offset, bool writing, void* data, size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        errno = ESPIPE;
        return -1;
    }
    const int64_t was = _lseeki64(fd, 0, SEEK_CUR);
    OVERLAPPED place = {};
    // The offset goes in as two halves: 0x100000002 gives Offset 2 and OffsetHigh 1.
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    // The count must fit a DWORD, so a 3 GiB request moves at most 1 GiB and returns that.
    const DWORD count = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
    const BOOL ok = writing ? WriteFile(handle, data, count, &done, &place) : ReadFile(handle, data, count, &done, &place);
    // Taken before the seek below, whose own system calls could replace it.
    const DWORD error = GetLastError();
    _lseeki64(fd, was, SEEK_SET);
    // A read starting at or past the end fails with ERROR_HANDLE_EOF; it returns 0 bytes, as pread
    // does.
    if (!ok && !(error == ERROR_HANDLE_EOF && !writing)) {
        errno = error == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return done;
}
}  // namespace

int64_t ReadAt(int fd, void* data, size_t size, uint64_t offset) { return AtPlace(fd, offset, false, data, size); }

int64_t WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return AtPlace(fd, offset, true, const_cast<void*>(data), size);
}
