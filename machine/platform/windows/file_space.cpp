/*
 * Reaches the Windows handle behind a C runtime descriptor and asks the system about it. The size
 * comes from the handle directly, but free space is asked for by folder, so the file's path is
 * recovered from the handle first.
 */
#include "machine/platform/file_space.h"

#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

uint64_t OpenFileBytes(int fd) {
    const HANDLE handle = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    LARGE_INTEGER size = {};
    return handle != INVALID_HANDLE_VALUE && GetFileSizeEx(handle, &size) && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
}

bool DiskRoomBelow(int fd, uint64_t bytes) {
    const HANDLE handle = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    // The file's own folder: the room that counts is its volume's, for this user (quotas included).
    std::vector<wchar_t> name(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    // A buffer too small returns the length needed, at least the buffer's size; a whole name
    // returns a length below it. The second try can fail too, hence the check after it.
    if (length >= name.size()) {
        name.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= name.size()) return false;
    std::wstring folder(name.data(), length);
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return false;
    // The separator stays, as GetDiskFreeSpaceExW requires it at the end of a network share's
    // name.
    folder.resize(slash + 1);
    ULARGE_INTEGER free = {};
    return GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr) && free.QuadPart < bytes;
}
