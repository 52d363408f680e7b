// The FM synthesis chip behind ports 388h and 389h.
#pragma once

#include <cstdint>

void ResetFmChip();
uint8_t FmRegister(uint8_t index);  // the value last written to a register
