// Where the program's heap begins: the memory above its static records, which
// the depth buffer is obtained from.
#pragma once

#include <cstdint>

uint8_t* HeapStart();
