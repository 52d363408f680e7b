#include "machine/platform/standard_files.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void PrepareStandardFiles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) == -1 || _get_osfhandle(fd) == -2) {
            const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (opened >= 0 && opened != fd) {
                _dup2(opened, fd);
                _close(opened);
            }
        }
        // The C library's text mode would write CRLF and end a read at 1Ah.
        _setmode(fd, _O_BINARY);
    }
}
