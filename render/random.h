// The two random byte sources and the state they share.
#pragma once

#include <cstdint>

struct RandomState {
    uint16_t A;   // the last input stirred in
    uint16_t B;   // running sum; where the sample is taken
    uint16_t C;   // the accumulator whose low byte is every result
    uint8_t S;    // the byte sampled last
};

extern RandomState& Random;

// The 64 KiB of the program's live memory that MixRandom samples.
uint8_t SampleAreaByte(uint16_t offset);

uint8_t TimerRandom();              // stirs in a byte of the running timer count
uint8_t MixRandom(uint16_t seed);   // stirs in the seed and a byte of the sample area
