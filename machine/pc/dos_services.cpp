// The operating system's services: files of the current directory (and of
// the appended folder after it), the command tail, free memory, console
// messages and program exit.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "machine/pc/pc_core.h"
#include "machine/pc/trace.h"
#include "machine/platform/input_file.h"

namespace {
constexpr int MaxOpenFiles = 8;
std::FILE* OpenFiles[MaxOpenFiles] = {};

std::FILE* FileOf(FileHandle file) {
    if (file.slot < 0 || file.slot >= MaxOpenFiles) return nullptr;
    return OpenFiles[file.slot];
}

// The operating system's error codes for a failed open.
uint8_t OpenErrorCode(int error) {
    switch (error) {
        case ENOENT: return 2;  // file not found
        case EMFILE:
        case ENFILE: return 4;  // too many open files
        default: return 5;      // access denied
    }
}

// The old file system matched names without regard to case: the first entry of
// the folder whose name matches, as the folder lists them.
std::string FindInFolder(const std::string& path, const std::string& name) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return name;
    std::string found = name;
    while (const dirent* entry = readdir(folder)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(folder);
    return found;
}

// Without waiting: a pipe of that name must not hold the machine up.
int OpenWithoutWaiting(const std::string& path) { return OpenInputFile(path); }
}  // namespace

std::string FindFileIgnoringCase(const std::string& name) { return FindInFolder(".", name); }

namespace {

uint8_t OpenFile(std::string_view name, FileHandle& file) {
    file.slot = -1;
    // Only plain names of the current directory: a name with a directory in it is no path here.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        name == "." || name == "..")
        return 3;  // path not found
    int slot = 0;
    while (slot < MaxOpenFiles && OpenFiles[slot] != nullptr) ++slot;
    if (slot == MaxOpenFiles) return 4;
    int fd = OpenWithoutWaiting(FindFileIgnoringCase(std::string(name)));
    // Only a name the current folder does not have is looked for in the appended one.
    if (fd < 0 && errno == ENOENT && !Dos.appendFolder.empty())
        fd = OpenWithoutWaiting(Dos.appendFolder + "/" + FindInFolder(Dos.appendFolder, std::string(name)));
    if (fd < 0) return OpenErrorCode(errno);
    // A directory, a pipe or a device opens on this system but is no file to read.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return 5;
    }
    std::FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        close(fd);
        return 4;
    }
    OpenFiles[slot] = f;
    file.slot = slot;
    return 0;
}
}  // namespace

void CloseAllFiles() {
    for (auto& f : OpenFiles) {
        if (f != nullptr) std::fclose(f);
        f = nullptr;
    }
}

uint8_t OpenForReading(std::string_view name, FileHandle& file) {
    ServicePoint();
    const uint8_t code = OpenFile(name, file);
    TraceOpenFile(MachineClock(), name, code);
    if (code != 0) {
        Dos.failedOpen = std::string(name);
        Dos.failedOpenCode = code;
    }
    return code;
}


void ReadBytes(FileHandle file, uint8_t* destination, uint16_t count) {
    ServicePoint();
    std::FILE* f = FileOf(file);
    if (f == nullptr || count == 0) return;
    // Bytes that are not delivered keep what the destination held.
    (void)std::fread(destination, 1, count, f);
}

int32_t FileLength(FileHandle file) {
    ServicePoint();
    std::FILE* f = FileOf(file);
    if (f == nullptr) return 0;
    const long here = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    // The system's lengths are signed 32-bit; a larger file reads as its low 32 bits.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(length)));
}

void CloseFile(FileHandle file) {
    ServicePoint();
    std::FILE* f = FileOf(file);
    if (f == nullptr) return;
    std::fclose(f);
    OpenFiles[file.slot] = nullptr;
}

uint8_t ArgumentCount() {
    ServicePoint();
    uint32_t count = 0;
    bool inWord = false;
    for (char ch : Dos.commandTail) {
        const bool separator = static_cast<uint8_t>(ch) <= 32;
        if (!separator && !inWord) ++count;
        inWord = !separator;
    }
    return static_cast<uint8_t>(count > 255 ? 255 : count);
}

bool AllocateMemory(uint32_t bytes) {
    ServicePoint();
    if (bytes > Dos.freeMemory) return false;
    Dos.freeMemory -= bytes;
    return true;
}

void PrintMessage(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ExitProgram(uint8_t code) {
    ServicePoint();
    TraceExit(MachineClock(), code);
    MachineExit(code);
}
