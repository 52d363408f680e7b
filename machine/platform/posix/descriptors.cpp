/*
 * Each call goes straight to its POSIX counterpart, so WriteHere may write fewer bytes than asked.
 */
#include "machine/platform/descriptors.h"

#include <unistd.h>

std::FILE* StreamOf(int fd, const char* mode) { return fdopen(fd, mode); }
int64_t WriteHere(int fd, const void* data, size_t size) { return write(fd, data, size); }
void CloseDescriptor(int fd) { close(fd); }
bool IsTerminal(int fd) { return isatty(fd) == 1; }
