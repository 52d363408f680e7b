// The blur-and-fade pass. In place and upward, so the left and upper
// neighbours are already this pass's values: the blur reaches farther right
// and down. Offsets wrap at 16 bits; row 200 and the tail stand in for edges.
#include "render/depth_buffer.h"

void SmearPass() {
    uint8_t* const b = DepthBuffer;
    uint32_t left = b[0xFFFF];
    for (uint32_t o = 0; o < SmearBytes; ++o) {
        const uint32_t up = b[(o - 320) & 0xFFFF];
        const uint32_t centre = b[o];
        const uint32_t sum = left + b[o + 1] + b[o + 320] + 4 * centre + up;
        const uint32_t avg = sum >> 3;
        const uint32_t value = avg <= 250 ? avg + 2 : centre;
        b[o] = static_cast<uint8_t>(value);
        left = value;
    }
}
