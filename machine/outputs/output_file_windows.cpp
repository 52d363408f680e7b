// The output file on Windows (output_file.h; output_file_posix.cpp is the POSIX
// one). Windows has no unnamed files: an output is written under a short
// scratch name in its folder, held open from its making to its rename. The
// run's handle shares no deletion, so no other process can remove or rename
// it, and the file is marked for deletion from the start: whatever ends the
// run (End task too), the system removes it with the handle. At the finish the
// mark is cleared and the file renamed over its name through that same handle
// (replacing, as rename does not there). Nothing is ever removed by its name
// alone: a run removes only the scratch files it holds.
//
// Names mean what Win32 makes of them (GetFullPathNameW: trailing dots and
// spaces dropped, . and .., / as \; \\?\ taken as it is; \\.\ for a drive or
// a share), in any case, with short names made long; files are told apart by
// volume serial number and file index (st_ino is 0).
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/output_shown.h"
#include "machine/outputs/output_file_system.h"

namespace {
// The longest name of one file or folder on Windows' file systems (NTFS, FAT's long names, exFAT, ReFS), in UTF-16 units.
constexpr size_t LongestName = 255;

// A failure of Windows' own, in its words.
bool FailWith(OutputFile& file, DWORD error) {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text, nullptr);
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = '\0';
    return FailOutput(file, text[0] ? std::string(text) : "error " + std::to_string(error));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Folder(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    if (at == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    return at == 0 || (at == 2 && path[1] == ':') ? path.substr(0, at + 1) : path.substr(0, at);
}

std::string BaseName(const std::string& path) {
    const size_t at = path.find_last_of("/\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || IsSeparator(folder.back()) || folder.back() == ':' ? folder + name : folder + "\\" + name;
}

// In the code page the C library's file calls take names in, as the program was given them.
std::wstring Wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

bool StartsWith(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

// A name in a folder of the \\?\ form, where Windows takes every backslash as written (a drive's root has its own).
std::wstring InFolder(const std::wstring& folder, const std::string& name) {
    return (folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\") + Wide(name);
}

// A name as Windows takes it: `full` is the file's path in the \\?\ form
// (Windows changes nothing more in it), `folder` and `last` its two parts; a
// device (NUL, COM1, \\.\pipe\NAME) has no folder.
struct WindowsName {
    std::wstring full;
    std::wstring folder;
    std::wstring last;
    bool device = false;
};

WindowsName NameOf(const std::string& path) {
    WindowsName name;
    std::wstring given = Wide(path), full;
    if (StartsWith(given, L"\\\\?\\")) {
        full = given;  // taken as written: no dots, spaces or .. removed
    } else {
        std::wstring normal(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(normal.size()), normal.data(), nullptr);
            if (n == 0) {
                normal = given;
                break;
            }
            if (n < normal.size()) {
                normal.resize(n);
                break;
            }
            normal.resize(n);
        }
        const bool drive = normal.size() >= 3 && normal[1] == L':' && normal[2] == L'\\';
        if (StartsWith(normal, L"\\\\.\\")) {
            // \\.\C:\... and \\.\UNC\... name files of a drive or a share; anything else there is a device.
            const std::wstring rest = normal.substr(4);
            const bool onDrive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
            if (!onDrive && !StartsWith(rest, L"UNC\\")) {
                name.full = normal;
                name.device = true;
                return name;
            }
            full = L"\\\\?\\" + rest;
        } else if (drive) {
            full = L"\\\\?\\" + normal;
        } else if (StartsWith(normal, L"\\\\")) {
            full = L"\\\\?\\UNC\\" + normal.substr(2);
        } else {
            full = normal;
        }
    }
    name.full = full;
    const size_t at = full.find_last_of(L'\\');
    name.folder = at == std::wstring::npos ? std::wstring() : full.substr(0, at);
    name.last = at == std::wstring::npos ? full : full.substr(at + 1);
    // A drive's root keeps its backslash.
    if (!name.folder.empty() && name.folder.back() == L':') name.folder += L'\\';
    return name;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // Ordinal, as the file systems compare names (straße and strasse are two files).
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct FileId {
    DWORD volume = 0, high = 0, low = 0;
};

// The identity of the file or folder of that name, if it is there.
bool Identify(const std::wstring& path, FileId& id) {
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (ok) id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

bool SameId(const FileId& a, const FileId& b) { return a.volume == b.volume && a.high == b.high && a.low == b.low; }

// The folder with the short (8.3) names of the part that is there made long.
std::wstring LongForm(const std::wstring& folder) {
    std::wstring there = folder, rest;
    while (!there.empty()) {
        const DWORD n = GetLongPathNameW(there.c_str(), nullptr, 0);
        if (n > 0) {
            std::wstring expanded(n, L'\0');
            const DWORD m = GetLongPathNameW(there.c_str(), expanded.data(), n);
            if (m > 0 && m < n) return expanded.substr(0, m) + rest;
        }
        const size_t at = there.find_last_of(L'\\');
        if (at == std::wstring::npos) break;
        rest = there.substr(at) + rest;
        there.resize(at);
    }
    return folder;
}

// Two names that Windows takes as one file, whether it is there yet or not.
bool SameWindowsName(const WindowsName& a, const WindowsName& b) {
    if (a.device || b.device) return a.device && b.device && EqualIgnoringCase(a.full, b.full);
    if (!EqualIgnoringCase(a.last, b.last)) return false;
    FileId fa, fb;
    if (Identify(a.folder, fa) && Identify(b.folder, fb)) return SameId(fa, fb);
    return EqualIgnoringCase(LongForm(a.folder), LongForm(b.folder));
}

// The first name on the way longer than a file system of Windows allows; 0 when none is.
size_t TooLongName(const WindowsName& name) {
    size_t from = name.full.find(L'\\', 4);
    for (size_t at = from; from != std::wstring::npos; from = at) {
        at = name.full.find(L'\\', from + 1);
        const size_t length = (at == std::wstring::npos ? name.full.size() : at) - from - 1;
        if (length > LongestName) return length;
    }
    return 0;
}

// A short name in the folder that nothing has yet.
std::string ScratchName(const std::string& folder) {
    static uint32_t counter = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint32_t x = static_cast<uint32_t>(GetCurrentProcessId()) * 2654435761u ^ static_cast<uint32_t>(now.QuadPart) ^ (++counter * 40503u);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".intro-";
    for (int i = 0; i < 6; ++i, x /= 36) name += digits[x % 36];
    return Joined(folder, name);
}

HANDLE HandleOf(const OutputFile& file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file.fd)); }

// Whether the system removes the file when its last handle closes.
bool MarkForDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO info = {static_cast<BOOLEAN>(deleted)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info) != 0;
}

// The open file given the name, replacing a file of that name: with POSIX
// semantics where the system has them (a reader of the earlier file keeps
// it), else by the older rename, which fails while the earlier file is open.
bool RenameOpenFile(HANDLE handle, const std::wstring& to) {
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, to.data(), to.size() * sizeof(wchar_t));
    constexpr DWORD ReplaceIfExists = 0x1, PosixSemantics = 0x2;  // FILE_RENAME_FLAG_*
    constexpr auto FileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    info->Flags = ReplaceIfExists | PosixSemantics;
    if (SetFileInformationByHandle(handle, FileRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) return false;
    info->Flags = 0;
    info->ReplaceIfExists = TRUE;
    return SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// A new file of the run's own under a scratch name in the folder: held
// without sharing its deletion, and marked to go with its handle.
int OpenScratch(const std::string& folder, const std::wstring& wideFolder, std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
        const std::string scratch = ScratchName(folder);
        const std::wstring wide = InFolder(wideFolder, BaseName(scratch));
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return -1;
        }
        MarkForDeletion(handle, true);
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            return -1;
        }
        name = scratch;
        return fd;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return -1;
}

// A device or a pipe (NUL, CON, \\.\pipe\NAME): written as it comes.
bool OpenStraight(OutputFile& file) {
    file.fd = _open(file.path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (file.fd < 0) return FailOutput(file, errno);
    file.seekable = false;
    file.kind = OutputKind::Straight;
    return true;
}

std::string Resolved(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    return error ? std::string() : resolved.string();
}

// Another process writes the file by its name (an encoder): the run's hold
// then shares writing and deletion, and the mark is cleared (on Windows no
// other process opens a file marked for deletion). Killed in that time, the
// run leaves its scratch file.
std::vector<int> SharedScratch;

bool Shared(const OutputFile& file) { return std::find(SharedScratch.begin(), SharedScratch.end(), file.fd) != SharedScratch.end(); }

void Unshare(const OutputFile& file) {
    if (const auto at = std::find(SharedScratch.begin(), SharedScratch.end(), file.fd); at != SharedScratch.end()) SharedScratch.erase(at);
}
}  // namespace

std::string Shown(std::string_view text) { return ShownText(text, false); }

int OpenSpool(const std::string& besidePath) {
    const std::string folder = Folder(besidePath);
    const std::wstring wideFolder = NameOf(besidePath).folder;
    for (int tries = 0; tries < 100; ++tries) {
        const std::wstring name = InFolder(wideFolder, BaseName(ScratchName(folder)));
        // Removed by the system when its handle closes, even when the process is ended.
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
            const DWORD error = GetLastError();
            errno = error == ERROR_ACCESS_DENIED ? EACCES : error == ERROR_DISK_FULL ? ENOSPC
                    : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT : EIO;
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (fd < 0) CloseHandle(handle);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool OpenOutput(OutputFile& file, const std::string& path) {
    file = OutputFile{};
    file.path = path;
    const WindowsName name = NameOf(path);
    if (!name.device) {
        if (const size_t length = TooLongName(name); length > 0)
            return FailOutput(file, "a name of " + std::to_string(length) + " characters is too long: Windows allows at most " +
                                        std::to_string(LongestName) + " in the name of a file or folder");
        const DWORD attributes = GetFileAttributesW(name.full.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FailOutput(file, EISDIR);
            // The rename at the finish could not replace it: said now, before anything is written.
            if (attributes & FILE_ATTRIBUTE_READONLY) return FailOutput(file, EACCES);
        }
        if (name.last.empty()) return FailOutput(file, EISDIR);
    }
    // Devices (NUL, CON) and pipes are no files of a folder.
    const HANDLE probe = CreateFileW(name.full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(probe);
        CloseHandle(probe);
        if (type != FILE_TYPE_DISK) return OpenStraight(file);
    }
    if (name.device) return OpenStraight(file);
    std::string scratch;
    const int fd = OpenScratch(Folder(path), name.folder, scratch);
    if (fd < 0) return FailWith(file, GetLastError());
    file.fd = fd;
    file.kind = OutputKind::Scratch;
    file.scratch = scratch;
    file.target = path;
    return true;
}

std::string OutputNameForOtherProcess(const OutputFile& file) {
    if (file.kind != OutputKind::Scratch) return file.path;
    if (file.fd >= 0 && !Shared(file)) {
        // Held, from here to the rename, by a second handle that lets the other process in.
        const HANDLE own = HandleOf(file);
        MarkForDeletion(own, false);
        const std::wstring wide = NameOf(file.scratch).full;
        const HANDLE shared = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const int fd = shared == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(shared), _O_BINARY);
        if (fd >= 0) {
            // The same descriptor number, so that the file's record keeps it.
            _dup2(fd, file.fd);
            _close(fd);
            SharedScratch.push_back(file.fd);
        } else {
            if (shared != INVALID_HANDLE_VALUE) CloseHandle(shared);
            MarkForDeletion(own, true);
        }
    }
    return file.scratch;
}

bool PlaceOutput(OutputFile& file) {
    if (file.kind == OutputKind::Closed) return file.error.empty() && file.whole;
    if (!file.whole) return false;
    bool ok = true;
    if (file.kind == OutputKind::Scratch) {
        const std::wstring target = NameOf(file.target).full;
        if (Shared(file)) {
            // The other process is done with it: renamed through a handle that may, the run's own still held.
            const HANDLE rename = CreateFileW(NameOf(file.scratch).full.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ok = (rename != INVALID_HANDLE_VALUE && RenameOpenFile(rename, target)) || FailWith(file, GetLastError());
            if (!ok) DeleteFileW(NameOf(file.scratch).full.c_str());
            if (rename != INVALID_HANDLE_VALUE) CloseHandle(rename);
            Unshare(file);
        } else {
            const HANDLE handle = HandleOf(file);
            ok = (MarkForDeletion(handle, false) && RenameOpenFile(handle, target)) || FailWith(file, GetLastError());
            // Gone with the handle, as it was meant to until now.
            if (!ok) MarkForDeletion(handle, true);
        }
    }
    if (_close(file.fd) != 0 && ok && file.kind == OutputKind::Straight) ok = FailOutput(file, errno);
    file.fd = -1;
    file.scratch.clear();
    file.kind = OutputKind::Closed;
    return ok;
}

// Windows has no names for the program's own descriptors (/dev/stdout): no output writes through one.
bool OutputWritesTo(int) { return false; }

void AbandonOutput(OutputFile& file) {
    if (file.fd >= 0 && file.kind == OutputKind::Scratch) {
        // Its own handle has it marked already; a shared one lets the deletion in.
        if (Shared(file)) DeleteFileW(NameOf(file.scratch).full.c_str());
        else MarkForDeletion(HandleOf(file), true);
        Unshare(file);
    }
    if (file.fd >= 0) _close(file.fd);
    file.fd = -1;
    file.scratch.clear();
    file.whole = false;
    file.kind = OutputKind::Closed;
}

bool WrittenStraight(const std::string& path) {
    const WindowsName name = NameOf(path);
    if (name.device) return true;
    const HANDLE probe = CreateFileW(name.full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(probe);
    CloseHandle(probe);
    return type != FILE_TYPE_DISK;
}

std::string FullName(const std::string& path) {
    const std::string folder = Resolved(Folder(path));
    return folder.empty() ? path : Joined(folder, BaseName(path));
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const WindowsName na = NameOf(a), nb = NameOf(b);
    FileId ia, ib;
    if (!na.device && !nb.device && Identify(na.full, ia) && Identify(nb.full, ib)) return SameId(ia, ib);
    // Not both there yet: the same name as Windows resolves it.
    return SameWindowsName(na, nb);
}

// Windows' own names are the same in any case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) { return SameFile(a, b); }
