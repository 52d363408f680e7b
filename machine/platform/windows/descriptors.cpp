#include "machine/platform/descriptors.h"

#include <io.h>

#include <climits>

std::FILE* StreamOf(int fd, const char* mode) { return _fdopen(fd, mode); }
// The C runtime's writes take an unsigned int of bytes.
int64_t WriteHere(int fd, const void* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}
void CloseDescriptor(int fd) { _close(fd); }
bool IsTerminal(int fd) { return _isatty(fd) != 0; }
