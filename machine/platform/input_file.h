// A file the machine reads (the song): opened for reading its bytes as they
// are, without waiting (a pipe of that name must not hold the machine up) and
// without being handed to a process the run starts. -1 with errno.
#pragma once

#include <cstdint>
#include <string>

int OpenInputFile(const std::string& path);

// What an opened name turned out to be: a file to read, or what stands in its place.
enum class EntryKind : uint8_t { Unknown, File, Directory, Pipe, Device, Socket, Other };
// Unknown, with errno in `error`, when the system cannot tell.
EntryKind InputKind(int fd, int& error);
