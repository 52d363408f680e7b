#include "machine/platform/input_file.h"

#include <fcntl.h>

int OpenInputFile(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
