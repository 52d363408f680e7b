#include "machine/platform/input_file.h"

#include <fcntl.h>
#include <io.h>

// Binary: in text mode a read would end at 1Ah and fold CRLF. A pipe is read as it comes.
int OpenInputFile(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
