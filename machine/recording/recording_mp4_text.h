// FFmpeg's MP4 muxer enables the first text track of a file whatever its
// disposition says: the track's header is set off here, in the finished file.
#pragma once

// False when the file has no such track (nothing to do).
bool TurnMp4TextTracksOff(int fd);
