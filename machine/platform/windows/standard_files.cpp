#include "machine/platform/standard_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr DWORD StandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
// The most of what the program wrote that its message box shows.
constexpr int ShownBytes = 4000;

// Standard output's and errors' files when no console or file was given: the
// system's scratch files, gone with the process however it ends. -1: none.
int Unseen[3] = {-1, -1, -1};

bool HasFile(int fd) {
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2;
}

// Puts a file opened elsewhere on `fd`.
void PlaceOn(int fd, int opened) {
    if (opened < 0 || opened == fd) return;
    _dup2(opened, fd);
    _close(opened);
}

int OpenScratch() {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"krv", 0, name) == 0) return -1;
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) CloseHandle(file);
    return fd;
}

// The start of what went to `fd`'s scratch file, without the last line's end.
std::string KeptText(int fd) {
    if (Unseen[fd] < 0 || _lseeki64(fd, 0, SEEK_SET) != 0) return {};
    std::string text(ShownBytes, '\0');
    const int got = _read(fd, text.data(), ShownBytes);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (got == ShownBytes) text += "...";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void ShowUnseenWords() {
    static bool shown = false;
    if (shown || (Unseen[1] < 0 && Unseen[2] < 0)) return;
    shown = true;
    std::fflush(stdout);
    std::fflush(stderr);
    // The errors' line where there is one, else what was asked for (the help, the version).
    std::string text = KeptText(2);
    const bool error = !text.empty();
    if (!error) text = KeptText(1);
    if (text.empty()) return;
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    MessageBoxW(nullptr, wide.c_str(), L"KORVEL", MB_OK | MB_SETFOREGROUND | (error ? MB_ICONWARNING : MB_ICONINFORMATION));
}
}  // namespace

void PrepareStandardFiles() {
    // A window program has no console of its own: the one it was started from, if any, is taken,
    // for its Ctrl+C and for the standard files it was not given. Those it was given stay.
    HANDLE given[3];
    for (int fd = 0; fd <= 2; ++fd) given[fd] = GetStdHandle(StandardHandles[fd]);
    const bool console = GetConsoleWindow() != nullptr || AttachConsole(ATTACH_PARENT_PROCESS);
    for (int fd = 0; fd <= 2; ++fd) {
        if (HasFile(fd)) {
            SetStdHandle(StandardHandles[fd], given[fd]);
        } else if (console && fd > 0) {
            PlaceOn(fd, _open("CONOUT$", _O_WRONLY));
        } else if (fd > 0) {
            Unseen[fd] = OpenScratch();
            PlaceOn(fd, Unseen[fd]);
            if (Unseen[fd] >= 0) Unseen[fd] = fd;
        }
        // Standard input is the console's only where given: a console's reader is its shell.
        if (!HasFile(fd)) PlaceOn(fd, _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY));
        // The C library's text mode would write CRLF and end a read at 1Ah.
        _setmode(fd, _O_BINARY);
    }
    // A window program's streams may start on no file ("-2", and then freopen refuses them
    // too): each is put on its number, now placed.
    std::FILE* const streams[3] = {stdin, stdout, stderr};
    for (int fd = 0; fd <= 2; ++fd)
        if (_fileno(streams[fd]) != fd) streams[fd]->_file = fd;
    if (Unseen[1] >= 0 || Unseen[2] >= 0) std::atexit(ShowUnseenWords);
}

void FinishStandardFiles() { ShowUnseenWords(); }
