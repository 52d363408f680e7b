// A file the machine reads (the song): opened for reading its bytes as they
// are, without waiting (a pipe of that name must not hold the machine up) and
// without being handed to a process the run starts. -1 with errno.
#pragma once

#include <string>

int OpenInputFile(const std::string& path);
