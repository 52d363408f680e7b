#include "machine/run/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/pc/pc_core.h"
#include "machine/run/finish.h"

namespace {
// The folder the running program is in, as the kernel names it: through every link, wherever it was moved.
std::string ProgramFolder() {
    std::string program(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
    if (length <= 0 || static_cast<size_t>(length) >= program.size()) return {};
    program.resize(static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string{} : program.substr(0, slash);
}

std::string RealFolder(const std::string& folder) {
    char* resolved = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    const std::string found = resolved != nullptr ? resolved : folder.empty() ? "." : folder;
    std::free(resolved);
    return found;
}

bool SameFolder(const std::string& a, const std::string& b) {
    struct stat one, other;
    return stat(a.empty() ? "." : a.c_str(), &one) == 0 && stat(b.empty() ? "." : b.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

const char* WhatStood(const FolderTried& tried) {
    switch (tried.entryType) {
        case S_IFDIR: return "a directory";
        case S_IFIFO: return "a pipe";
        case S_IFCHR:
        case S_IFBLK: return "a device";
        case S_IFSOCK: return "a socket";
        default: break;
    }
    switch (tried.error) {
        case ENOENT: return "no such file";
        case EACCES:
        case EPERM: return "not readable";
        case EMFILE:
        case ENFILE: return "too many open files";
        default: return std::strerror(tried.error);
    }
}

void SayWhereFrom(std::string_view name, const std::string& folder, int fd) {
    // The installed song (also through a link, or run from its folder), or the build tree's only place: nothing to say.
    if (!folder.empty() || Dos.appendFolder.empty()) return;
    struct stat opened, installed;
    const std::string installedPath = Dos.appendFolder + "/" + FindFileIgnoringCaseIn(Dos.appendFolder, std::string(name));
    if (fstat(fd, &opened) == 0 && stat(installedPath.c_str(), &installed) == 0 && opened.st_dev == installed.st_dev &&
        opened.st_ino == installed.st_ino)
        return;
    std::fprintf(stderr, "%splaying %s from %s\n", MessageStart().c_str(), Shown(name).c_str(), Shown(RealFolder("")).c_str());
}
}  // namespace

std::string InstalledDataFolder() {
#ifndef INTRO_DATA_FROM_PROGRAM
    return {};  // a build without an install layout (the page's)
#else
    const std::string program = ProgramFolder();
    if (program.empty()) return {};
    char* resolved = realpath((program + "/" + INTRO_DATA_FROM_PROGRAM).c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string found = resolved;
    std::free(resolved);
    struct stat info;
    if (stat(found.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    return found;
#endif
}

void UseDataFolder(const std::string& folder, bool only) {
    Dos.appendFolder = folder;
    Dos.appendedOnly = only;
    Dos.opened = SayWhereFrom;
}

bool FileFound(const std::string& name, const std::string& folder, bool only) {
    return (!only && HoldsReadableFile(".", name)) || (!folder.empty() && HoldsReadableFile(folder, name));
}

void SayFailedOpen() {
    if (Dos.failedOpen.empty()) return;
    std::string line = MessageStart() + "cannot open " + Shown(Dos.failedOpen) + " (";
    if (Dos.failedTries.empty())
        line += Dos.appendedOnly ? "--installed-song, and this program is not installed: it has no data folder"
                : Dos.failedOpenCode == DosError::TooManyOpenFiles ? "too many open files"
                                                                   : "not a plain file name";
    for (size_t i = 0; i < Dos.failedTries.size(); ++i)
        line += std::string(i == 0 ? "" : "; ") + WhatStood(Dos.failedTries[i]) + " in " + Shown(RealFolder(Dos.failedTries[i].folder));
    line += "), so the show ended at once";
    // The build tree keeps its song beside the program: a run from elsewhere is told to go there.
    if (Dos.appendFolder.empty() && !Dos.appendedOnly) {
        const std::string program = ProgramFolder();
        if (!program.empty() && !SameFolder("", program) && HoldsReadableFile(program, Dos.failedOpen))
            line += "; run it from " + Shown(program) + ", which has the song";
        else
            line += "; run it from the folder that holds " + Shown(Dos.failedOpen);
    }
    SayOnce(line);
}
