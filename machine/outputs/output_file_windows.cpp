// The output file on Windows (output_file.h; output_file_posix.cpp is the POSIX
// one). Windows has no unnamed files: an output is written under a short
// scratch name in its folder and moved over its name at the finish
// (MoveFileEx, which replaces, as rename does not there); a run ended from
// outside without its finish (the process killed) leaves that scratch file,
// which the next run that writes into the folder removes.
// Files are told apart by volume serial number and file index: st_ino is 0.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/output_shown.h"
#include "machine/outputs/output_file_system.h"

namespace {
constexpr size_t BufferBytes = 64 * 1024;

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

// A new file of its own under a scratch name; `extra` flags for _open.
int OpenScratch(const std::string& folder, int extra, std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
        name = ScratchName(folder);
        const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT | extra, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Scratch names that a run ended outright (End task) left in the folder: a
// live run's cannot be removed, since it holds the file open without sharing its deletion.
void CleanStaleScratch(const std::string& folder) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(Joined(folder, ".intro-??????").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (std::strlen(found.cFileName) == 13 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            DeleteFileA(Joined(folder, found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// A device or a pipe (NUL, CON, \\.\pipe\NAME): written as it comes.
bool OpenStraight(OutputFile& file) {
    file.fd = _open(file.path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (file.fd < 0) return FailOutput(file, errno);
    file.seekable = false;
    file.kind = OutputKind::Straight;
    return true;
}

// The file's identity, if it is there.
bool Identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok;
}

std::string Resolved(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    return error ? std::string() : resolved.string();
}
}  // namespace

std::string Shown(std::string_view text) { return ShownText(text, false); }

int OpenSpool(const std::string& besidePath) {
    std::string name;
    // Removed by the system when its last descriptor closes, even when the process is ended.
    return OpenScratch(Folder(besidePath), _O_TEMPORARY | _O_SHORT_LIVED, name);
}

bool OpenOutput(OutputFile& file, const std::string& path) {
    file = OutputFile{};
    file.path = path;
    const std::string folder = Folder(path), base = BaseName(path);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FailOutput(file, EISDIR);
        // The move at the finish could not replace it: said now, before anything is written.
        if (attributes & FILE_ATTRIBUTE_READONLY) return FailOutput(file, EACCES);
    }
    if (base.empty()) return FailOutput(file, EISDIR);
    // Devices (NUL, CON) and pipes are no files of a folder.
    const HANDLE probe = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(probe);
        CloseHandle(probe);
        if (type != FILE_TYPE_DISK) return OpenStraight(file);
    }
    CleanStaleScratch(folder);
    std::string scratch;
    const int fd = OpenScratch(folder, 0, scratch);
    if (fd < 0) return FailOutput(file, errno);
    file.fd = fd;
    file.kind = OutputKind::Scratch;
    file.scratch = scratch;
    file.target = path;
    return true;
}

std::string OutputNameForOtherProcess(const OutputFile& file) {
    return file.kind == OutputKind::Scratch ? file.scratch : file.path;
}

bool PlaceOutput(OutputFile& file) {
    if (file.kind == OutputKind::Closed) return file.error.empty() && file.whole;
    if (!file.whole) return false;
    // Closed first: Windows moves no file that is open without sharing its deletion.
    bool ok = _close(file.fd) == 0 || FailOutput(file, errno);
    file.fd = -1;
    if (ok && file.kind == OutputKind::Scratch && !MoveFileExA(file.scratch.c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING))
        ok = FailWith(file, GetLastError());
    if (!ok && !file.scratch.empty()) DeleteFileA(file.scratch.c_str());
    file.scratch.clear();
    file.kind = OutputKind::Closed;
    return ok;
}

// Windows has no names for the program's own descriptors (/dev/stdout): no output writes through one.
bool OutputWritesTo(int) { return false; }

void AbandonOutput(OutputFile& file) {
    if (file.fd >= 0) _close(file.fd);
    file.fd = -1;
    if (!file.scratch.empty()) DeleteFileA(file.scratch.c_str());
    file.scratch.clear();
    file.whole = false;
    file.kind = OutputKind::Closed;
}

std::string FullName(const std::string& path) {
    const std::string folder = Resolved(Folder(path));
    return folder.empty() ? path : Joined(folder, BaseName(path));
}

namespace {
// Two names for one folder, and base names that are equal but for case (as
// Windows' own file systems compare them).
bool SameFolderAndName(const std::string& a, const std::string& b) {
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, BaseName(a).c_str(), -1, BaseName(b).c_str(), -1) != CSTR_EQUAL)
        return false;
    const std::string ra = Resolved(Folder(a)), rb = Resolved(Folder(b));
    return !ra.empty() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, ra.c_str(), -1, rb.c_str(), -1) == CSTR_EQUAL;
}
}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (Identify(a, ia) && Identify(b, ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    // Not both there yet: the same name once the folders are resolved.
    return SameFolderAndName(a, b);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) { return SameFile(a, b) || SameFolderAndName(a, b); }
