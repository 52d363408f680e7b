#include "machine/platform/input_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

// Binary: in text mode a read would end at 1Ah and fold CRLF. A pipe is read as it comes.
int OpenInputFile(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

EntryKind InputKind(int fd, int& error) {
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0) {
        error = errno;
        return EntryKind::Unknown;
    }
    switch (info.st_mode & _S_IFMT) {
        case _S_IFREG: return EntryKind::File;
        case _S_IFDIR: return EntryKind::Directory;
        case _S_IFIFO: return EntryKind::Pipe;
        case _S_IFCHR: return EntryKind::Device;
        default: return EntryKind::Other;
    }
}
