// The C library's files by number, as the machine's files and outputs use
// them: a stream over one, its plain writes, closing it, and whether it is a
// terminal (the progress line, the last screen's colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A stream over the descriptor (mode as std::fopen's); nullptr with errno, the descriptor still open.
std::FILE* StreamOf(int fd, const char* mode);
// Bytes written where the descriptor is, or -1 with errno.
int64_t WriteHere(int fd, const void* data, size_t size);
void CloseDescriptor(int fd);
bool IsTerminal(int fd);
