/*
 * Classifies the descriptor already opened, not the name, so the answer holds for the very file
 * that will be read.
 */
#include "machine/platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

int OpenInputFile(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

EntryKind InputKind(int fd, int& error) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        // `error` is set only on this path; on success it keeps the caller's value.
        error = errno;
        return EntryKind::Unknown;
    }
    switch (info.st_mode & S_IFMT) {
        case S_IFREG: return EntryKind::File;
        case S_IFDIR: return EntryKind::Directory;
        case S_IFIFO: return EntryKind::Pipe;
        case S_IFCHR:
        case S_IFBLK: return EntryKind::Device;
        case S_IFSOCK: return EntryKind::Socket;
        default: return EntryKind::Other;
    }
}
