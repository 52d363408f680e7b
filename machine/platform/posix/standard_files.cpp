/*
 * Fills the gaps from 0 upwards, since open returns the lowest free descriptor.
 */
#include "machine/platform/standard_files.h"

#include <fcntl.h>
#include <unistd.h>

void PrepareStandardFiles() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) {
            const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            // When open lands on `fd` itself, it must stay open.
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
}

void FinishStandardFiles() {}
