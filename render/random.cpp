/*
 * Two byte generators share the state in Random, so each result depends on the calls before it.
 */
#include "render/random.h"

#include "machine/machine.h"

uint8_t TimerRandom() {
    Random.A = ReadTimerByte();
    Random.B = static_cast<uint16_t>(Random.A ^ 0xA9);
    // The sum wraps at 16 bits; a timer byte of 0 adds 169.
    Random.C = static_cast<uint16_t>(Random.C + Random.B);
    return static_cast<uint8_t>(Random.C);
}

uint8_t MixRandom(uint16_t seed) {
    // A and B both need the old C, so C is replaced only after them.
    Random.A = static_cast<uint16_t>(seed + Random.C);
    Random.B = static_cast<uint16_t>(Random.C + Random.B);
    Random.C = static_cast<uint16_t>(Random.A ^ Random.B);
    Random.S = SampleAreaByte(Random.B);
    TraceRandomSample(Random.B, Random.S);
    return static_cast<uint8_t>(Random.S + Random.C);
}
