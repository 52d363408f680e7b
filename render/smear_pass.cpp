// The blur-and-fade pass. In place and upward, so the left and upper
// neighbours are already this pass's values: the blur reaches farther right
// and down. Offsets wrap at 16 bits; row 200 and the tail stand in for edges.
//
// Each byte's new value feeds the next one as its left neighbour, so a plain
// loop waits on every byte in turn. The pass keeps that rule and the plain
// loop's every byte, but goes about it in three ways:
// - Everything but the left neighbour is summed for a whole row at once, in
//   a loop the compiler turns into vector code.
// - One step is then a single table lookup on that sum plus the left value:
//   the table holds both "average plus 2" and "keeps its old value", so the
//   step has no branch to mispredict.
// - Each row is walked by six chains at once, five of them from a guess a
//   few bytes ahead of their part. A chain forgets its start within a few
//   steps (each step divides the left value's weight by eight, and a byte
//   that keeps its value forgets it outright), so the guess almost always
//   lands on the exact value before the chain's own bytes begin. Each part is
//   then checked against the exact byte before it and redone from there until
//   it agrees with what was written.
#include <bit>
#include <cstring>

#include "render/depth_buffer.h"

namespace {
constexpr uint32_t RowBytes = 320;
static_assert(SmearBytes % RowBytes == 0);

// A step's table index is the sum of the five weighted neighbours (at most
// 8 * 255) plus a band for a centre of 247 or farther: only such a byte can
// reach an average above 250 and keep its value, and the band says which
// value it keeps.
constexpr uint32_t FirstKeeper = 247;
constexpr uint32_t BandBytes = 2048;
constexpr uint32_t MaxSum = 8 * 255;
constexpr uint32_t KeepingSum = 8 * 251;   // the smallest sum whose average exceeds 250

struct StepTable {
    uint8_t next[(255 - FirstKeeper) * BandBytes + MaxSum + 1];
};

constexpr StepTable MakeStepTable() {
    StepTable table{};
    for (uint32_t band = 0; band <= 255 - FirstKeeper; ++band)
        for (uint32_t sum = 0; sum <= MaxSum; ++sum)
            table.next[band * BandBytes + sum] =
                static_cast<uint8_t>(sum >= KeepingSum ? FirstKeeper + band : (sum >> 3) + 2);
    return table;
}

constexpr StepTable Step = MakeStepTable();

// Row layout of the chains. Chain 0 starts exact at the row's first byte; it
// takes LeadSteps alone, then all six take ChainSteps together. Chain i >= 1
// starts WarmUpSteps before its part, from the old byte there; what it writes
// while warming up is overwritten later by the chain before it.
constexpr uint32_t Chains = 6;
constexpr uint32_t LeadSteps = 4;
constexpr uint32_t ChainSteps = 56;
constexpr uint32_t WarmUpSteps = 4;
constexpr uint32_t PartBytes = ChainSteps - WarmUpSteps;
static_assert(LeadSteps + ChainSteps + (Chains - 1) * PartBytes == RowBytes);
static_assert(LeadSteps % 4 == 0 && ChainSteps % 4 == 0);
static_assert(Chains == 6, "SmearRow names its six chains");

constexpr uint32_t ChainStart(uint32_t chain) {
    return chain == 0 ? LeadSteps : LeadSteps + ChainSteps + (chain - 1) * PartBytes - WarmUpSteps;
}

// Four bytes go out in one store: a store a byte would cost more than the steps.
inline void StoreFour(uint8_t* out, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t word = std::endian::native == std::endian::little ? a | b << 8 | c << 16 | d << 24
                                                                      : d | c << 8 | b << 16 | a << 24;
    std::memcpy(out, &word, 4);
}

inline uint32_t FourSteps(const uint16_t* sums, uint8_t* out, uint32_t left) {
    const uint32_t a = Step.next[left + sums[0]];
    const uint32_t b = Step.next[a + sums[1]];
    const uint32_t c = Step.next[b + sums[2]];
    const uint32_t d = Step.next[c + sums[3]];
    StoreFour(out, a, b, c, d);
    return d;
}

// The table index of every byte of the row, less its left neighbour.
void SumRow(const uint8_t* row, const uint8_t* up, uint16_t* sums) {
    for (uint32_t x = 0; x < RowBytes; ++x) {
        const uint16_t centre = row[x];
        const uint16_t band = centre > FirstKeeper ? static_cast<uint16_t>(centre - FirstKeeper) : 0;
        sums[x] = static_cast<uint16_t>(row[x + 1] + row[x + RowBytes] + up[x] + 4 * centre + BandBytes * band);
    }
}

// Rewrites the row from the sums, given the exact value left of its first byte.
void SmearRow(uint8_t* row, const uint16_t* sums, uint32_t left) {
    uint32_t v0 = left;
    for (uint32_t x = 0; x < LeadSteps; x += 4) v0 = FourSteps(sums + x, row + x, v0);
    uint32_t v1 = row[ChainStart(1) - 1];
    uint32_t v2 = row[ChainStart(2) - 1];
    uint32_t v3 = row[ChainStart(3) - 1];
    uint32_t v4 = row[ChainStart(4) - 1];
    uint32_t v5 = row[ChainStart(5) - 1];
    for (uint32_t x = 0; x < ChainSteps; x += 4) {
        v0 = FourSteps(sums + ChainStart(0) + x, row + ChainStart(0) + x, v0);
        v1 = FourSteps(sums + ChainStart(1) + x, row + ChainStart(1) + x, v1);
        v2 = FourSteps(sums + ChainStart(2) + x, row + ChainStart(2) + x, v2);
        v3 = FourSteps(sums + ChainStart(3) + x, row + ChainStart(3) + x, v3);
        v4 = FourSteps(sums + ChainStart(4) + x, row + ChainStart(4) + x, v4);
        v5 = FourSteps(sums + ChainStart(5) + x, row + ChainStart(5) + x, v5);
    }
    // Once a redone byte equals the one written, the rest of the part follows from it unchanged.
    for (uint32_t chain = 1; chain < Chains; ++chain) {
        const uint32_t first = ChainStart(chain) + WarmUpSteps;
        uint32_t value = row[first - 1];
        for (uint32_t x = first; x < first + PartBytes; ++x) {
            value = Step.next[value + sums[x]];
            if (value == row[x]) break;
            row[x] = static_cast<uint8_t>(value);
        }
    }
}
}  // namespace

void SmearPass() {
    uint8_t* const b = DepthBuffer;
    uint16_t sums[RowBytes];
    uint32_t left = b[0xFFFF];
    for (uint32_t o = 0; o < SmearBytes; o += RowBytes) {
        uint8_t* const row = b + o;
        SumRow(row, b + ((o - RowBytes) & 0xFFFF), sums);
        SmearRow(row, sums, left);
        left = row[RowBytes - 1];
    }
}

void PlainSmearPass(uint8_t* b) {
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
