// The operating system's services: files of the current directory (and of
// the appended folder after it), the command tail, free memory, console
// messages and program exit.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/pc/pc_core.h"
#include "machine/pc/trace.h"
#include "machine/platform/descriptors.h"
#include "machine/platform/folder_entries.h"
#include "machine/platform/input_file.h"

namespace {
constexpr int MaxOpenFiles = 8;
std::FILE* OpenFiles[MaxOpenFiles] = {};

std::FILE* FileOf(FileHandle file) {
    if (file.slot < 0 || file.slot >= MaxOpenFiles) return nullptr;
    return OpenFiles[file.slot];
}

// The old system's code for a failed open of the host's.
DosError OpenError(int error) {
    switch (error) {
        case ENOENT: return DosError::FileNotFound;
        case EMFILE:
        case ENFILE: return DosError::TooManyOpenFiles;
        default: return DosError::AccessDenied;
    }
}

// The old file system matched names without regard to case: the first entry of
// the folder whose name matches, as the folder lists them.
std::string FindInFolder(const std::string& path, const std::string& name) {
    for (const std::string& entry : FolderEntries(path))
        if (EqualIgnoringCase(entry, name)) return entry;
    return name;
}

// A readable regular file of that name in the folder ("" the current one), or -1
// with what was found there. Opened without waiting: a pipe of that name must not
// hold the machine up; a directory, a pipe or a device opens but is no file to read.
int OpenIn(const std::string& folder, const std::string& name, FolderTried& tried) {
    tried = FolderTried{folder};
    const std::string entry = FindInFolder(folder.empty() ? "." : folder, name);
    const int fd = OpenInputFile(folder.empty() ? entry : folder + "/" + entry);
    if (fd < 0) {
        tried.error = errno;
        return -1;
    }
    const EntryKind kind = InputKind(fd, tried.error);
    if (kind == EntryKind::File) return fd;
    tried.stood = kind;
    CloseDescriptor(fd);
    return -1;
}
}  // namespace

std::string FindFileIgnoringCase(const std::string& name) { return FindInFolder(".", name); }

std::string FindFileIgnoringCaseIn(const std::string& folder, const std::string& name) { return FindInFolder(folder, name); }

bool HoldsReadableFile(const std::string& folder, const std::string& name) {
    FolderTried tried;
    const int fd = OpenIn(folder, name, tried);
    if (fd >= 0) CloseDescriptor(fd);
    return fd >= 0;
}

namespace {

// The folders looked in go to `tries`, in order.
DosError OpenFile(std::string_view name, FileHandle& file, std::vector<FolderTried>& tries) {
    file.slot = -1;
    // Only plain names of the current directory: a name with a directory in it is no path here.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        name == "." || name == "..")
        return DosError::PathNotFound;
    int slot = 0;
    while (slot < MaxOpenFiles && OpenFiles[slot] != nullptr) ++slot;
    if (slot == MaxOpenFiles) return DosError::TooManyOpenFiles;
    // The current folder's file when it is one to read; otherwise the appended folder's.
    FolderTried tried;
    std::string folder;
    int fd = -1;
    if (!Dos.appendedOnly) {
        fd = OpenIn(folder, std::string(name), tried);
        tries.push_back(tried);
    }
    if (fd < 0 && !Dos.appendFolder.empty()) {
        folder = Dos.appendFolder;
        fd = OpenIn(folder, std::string(name), tried);
        tries.push_back(tried);
    }
    if (fd < 0 && tries.empty()) return DosError::PathNotFound;  // nowhere to look
    if (fd < 0) {
        // What stood in the way: the first entry of that name that was there but no file to read.
        for (const FolderTried& t : tries)
            if (t.error != ENOENT) return t.stood != EntryKind::Unknown ? DosError::AccessDenied : OpenError(t.error);
        return DosError::FileNotFound;
    }
    std::FILE* f = StreamOf(fd, "rb");
    if (f == nullptr) {
        CloseDescriptor(fd);
        return DosError::TooManyOpenFiles;
    }
    OpenFiles[slot] = f;
    file.slot = slot;
    if (Dos.opened != nullptr) Dos.opened(name, folder);
    return DosError::NoError;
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
    std::vector<FolderTried> tries;
    const DosError code = OpenFile(name, file, tries);
    TraceOpenFile(MachineClock(), name, static_cast<uint8_t>(code));
    if (code != DosError::NoError) {
        Dos.failedOpen = std::string(name);
        Dos.failedOpenCode = code;
        Dos.failedTries = tries;
    }
    return static_cast<uint8_t>(code);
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
