// The FM chip's register file: the index latch on 388h, data on 389h and the
// status that a chip with idle timers reads back. It makes no sound yet.
#include <cstring>

#include "machine/fm_chip.h"
#include "machine/pc_core.h"

namespace {
struct FmChipState {
    uint8_t index = 0;
    uint8_t registers[256] = {};
};
FmChipState Chip;
}  // namespace

void ResetFmChip() { Chip = FmChipState{}; }

uint8_t FmRegister(uint8_t index) { return Chip.registers[index]; }

void FmPortWrite(uint16_t port, uint8_t value, uint64_t time) {
    (void)time;
    if (port == 0x388)
        Chip.index = value;
    else
        Chip.registers[Chip.index] = value;
}

uint8_t FmPortRead(uint16_t port) {
    (void)port;
    return 0x06;
}
