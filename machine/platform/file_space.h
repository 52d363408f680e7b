// The size of an open file and the room left on its disk, for the recorder's
// signs that the encoder is working and for telling a full disk from other failures.
#pragma once

#include <cstdint>

// The bytes the open file `fd` holds now; 0 where that cannot be told.
uint64_t OpenFileBytes(int fd);
// Whether the disk of the open file `fd` has fewer than `bytes` left for this
// user; false where that cannot be told.
bool DiskRoomBelow(int fd, uint64_t bytes);
