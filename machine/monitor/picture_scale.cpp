#include "machine/monitor/picture_scale.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {
// Along one axis of an enlargement: the source dot an output dot starts in,
// and that dot's share of it in 1/256ths; the rest comes from the next one.
struct Step {
    uint32_t source;
    uint32_t weight;
};

// Output dot i covers source [i * from / to, (i + 1) * from / to): at most two
// source dots when enlarging. The share is rounded once, so every user of the
// scaling gets the same numbers.
void EnlargementSteps(uint32_t from, uint32_t to, std::vector<Step>& steps) {
    steps.resize(to);
    for (uint32_t i = 0; i < to; ++i) {
        const uint64_t top = static_cast<uint64_t>(i) * from;
        const uint64_t bottom = top + from;
        const uint32_t first = static_cast<uint32_t>(top / to);
        const uint64_t split = static_cast<uint64_t>(first + 1) * to;
        if (split >= bottom || first + 1 >= from)
            steps[i] = {first, 256};
        else
            steps[i] = {first, static_cast<uint32_t>(((split - top) * 256 + from / 2) / from)};
    }
}

// Two FFh:r:g:b words blended, `wa` 1/256ths of the first: two channels at a
// time in 16-bit lanes, each (a * wa + b * (256 - wa) + 128) >> 8.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa) {
    const uint32_t wb = 256 - wa;
    const uint32_t rb = (((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t ag = (((a >> 8) & 0xFF00FFu) * wa + ((b >> 8) & 0xFF00FFu) * wb + 0x800080u) & 0xFF00FF00u;
    return rb | ag;
}

void WriteRow(const uint32_t* pixels, uint32_t width, PixelFormat format, uint8_t* dest) {
    if (format == PixelFormat::Xrgb32) {
        std::memcpy(dest, pixels, static_cast<size_t>(width) * 4);
        return;
    }
    for (uint32_t x = 0; x < width; ++x, dest += 3) {
        const uint32_t c = pixels[x];
        dest[0] = static_cast<uint8_t>(c >> 16);
        dest[1] = static_cast<uint8_t>(c >> 8);
        dest[2] = static_cast<uint8_t>(c);
    }
}

// A row being widened has room for WidenSlack words past its end: a run of up
// to that many is written whole, and the next run writes over what it did not need.
constexpr uint32_t WidenSlack = 8;

// A run of output columns that all take the same source dots in the same shares.
struct Run {
    Step step;
    uint32_t count;
};

// Where one source dot's columns lie in an output row: `plain` columns of it
// alone from `at`, then one that blends it with the next dot, `weight` of it
// (256 where there is none: the next dot's columns then write over that word).
struct Dot {
    uint32_t at;
    uint32_t plain;
    uint32_t weight;
};
bool DotsFor(const std::vector<Step>& steps, uint32_t sourceWidth, std::vector<Dot>& dots, uint32_t& widest);
template <uint32_t Span>
void WidenByDots(const uint32_t* __restrict row, uint32_t sourceWidth, uint32_t* __restrict out);
void Widen(const uint32_t* __restrict row, uint32_t, uint32_t* __restrict out);

// A source row in colour words widened to an output row of words (with the slack past its end).
using RowWiden = void (*)(const uint32_t* __restrict row, uint32_t sourceWidth, uint32_t* __restrict out);
RowWiden WholeWidenFor(uint32_t k);
RowWiden HalfWidenFor(uint32_t sourceWidth, uint32_t width, const std::vector<Run>& across);

// Each thread's tables for the sizes it scaled last, and its rows in the making.
struct IndexedScratch {
    uint32_t fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
    std::vector<Run> across;
    std::vector<Dot> dots;          // the same by source dot, where the columns take that shape
    std::vector<uint16_t> dotShares; // each dot's `weight`, once for each byte of its word
    std::vector<uint32_t> dotBlends; // each dot blended with the next, for the row being widened
    std::vector<Step> down;
    // The last two source rows in colour words (row y in slot y % 2), each
    // with one more word; the rows come in order, so each is looked up once a picture.
    std::vector<uint32_t> colour;
    uint32_t looked[2] = {UINT32_MAX, UINT32_MAX};
    std::vector<uint32_t> blended;  // two source rows blended, and one more word
    std::vector<uint32_t> wide;     // the output row last made, with the slack; repeated rows are copies of it
    RowWiden widen = nullptr;       // the widening these sizes' columns take
};
thread_local IndexedScratch Indexed;

void PrepareIndexed(uint32_t sourceWidth, uint32_t sourceHeight, ScaledSize size) {
    IndexedScratch& s = Indexed;
    if (s.fromWidth == sourceWidth && s.fromHeight == sourceHeight && s.toWidth == size.width && s.toHeight == size.height) return;
    s.fromWidth = sourceWidth;
    s.fromHeight = sourceHeight;
    s.toWidth = size.width;
    s.toHeight = size.height;
    std::vector<Step> steps;
    EnlargementSteps(sourceWidth, size.width, steps);
    s.across.clear();
    for (const Step& step : steps) {
        if (!s.across.empty() && s.across.back().step.source == step.source && s.across.back().step.weight == step.weight)
            ++s.across.back().count;
        else
            s.across.push_back({step, 1});
    }
    EnlargementSteps(sourceHeight, size.height, s.down);
    // Columns that only repeat, a whole number of times or and a half; else by
    // source dot; else, where a dot has more columns than the slack, by run.
    s.widen = size.width % sourceWidth == 0 ? WholeWidenFor(size.width / sourceWidth) : HalfWidenFor(sourceWidth, size.width, s.across);
    uint32_t widest = 0;
    if (s.widen == nullptr && DotsFor(steps, sourceWidth, s.dots, widest)) s.widen = widest <= 4 ? WidenByDots<4> : WidenByDots<WidenSlack>;
    if (s.widen == nullptr) s.widen = Widen;
    s.dotShares.assign(static_cast<size_t>(sourceWidth) * 4, 256);
    for (size_t i = 0; i < s.dotShares.size() && i / 4 < s.dots.size(); ++i) s.dotShares[i] = static_cast<uint16_t>(s.dots[i / 4].weight);
    s.dotBlends.assign(sourceWidth, 0);
    s.colour.assign(static_cast<size_t>(sourceWidth + 1) * 2, 0);
    s.blended.assign(sourceWidth + 1, 0);
    s.wide.assign(size.width + WidenSlack, 0);
}

// Source row y in colour words, through the palette the first time this picture needs it.
const uint32_t* ColourRow(const uint8_t* image, uint32_t y, const uint32_t* colours) {
    IndexedScratch& s = Indexed;
    uint32_t* row = s.colour.data() + static_cast<size_t>(y % 2) * (s.fromWidth + 1);
    if (s.looked[y % 2] == y) return row;
    s.looked[y % 2] = y;
    // The width read once: a store through `row` might otherwise be taken to change it.
    const size_t width = s.fromWidth;
    const uint8_t* __restrict dots = image + y * width;
    uint32_t* __restrict words = row;
    for (size_t x = 0; x < width; ++x) words[x] = colours[dots[x]];
    return row;
}

// Two rows of FFh:r:g:b words blended byte by byte, `wa` 1/256ths of the first,
// exactly as Mix: each byte (a * wa + b * (256 - wa) + 128) >> 8 stays below
// 2^16, so the compiler's vectors of 16-bit lanes take it whole.
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t count, uint32_t* out) {
    const uint8_t* __restrict from = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* __restrict next = reinterpret_cast<const uint8_t*>(b);
    uint8_t* __restrict to = reinterpret_cast<uint8_t*>(out);
    const uint16_t w = static_cast<uint16_t>(wa), v = static_cast<uint16_t>(256 - wa);
    for (size_t i = 0; i < static_cast<size_t>(count) * 4; ++i)
        to[i] = static_cast<uint8_t>(static_cast<uint16_t>(from[i] * w + next[i] * v + 128) >> 8);
}

// One output row from a source row in colour words: each run of columns one
// word, repeated. A short run is written at the slack's length (the next run
// writes over the rest), so its stores are whole vectors.
void Widen(const uint32_t* __restrict row, uint32_t, uint32_t* __restrict out) {
    const Run* run = Indexed.across.data();
    const Run* last = run + Indexed.across.size();
    for (; run != last; ++run) {
        const Step step = run->step;
        const uint32_t count = run->count;
        const uint32_t c = Mix(row[step.source], row[step.source + 1], step.weight);
        if (count <= WidenSlack) {
            for (uint32_t i = 0; i < WidenSlack; ++i) out[i] = c;
        } else {
            for (uint32_t i = 0; i < count; ++i) out[i] = c;
        }
        out += count;
    }
}

// Enlarging, an output column covers at most two neighbouring source dots, so
// a dot's columns are: perhaps one shared with the dot before, its own, perhaps
// one shared with the next. The table holds the last two kinds, and `widest`
// the most columns a dot has of its own; false where the columns take another
// shape, or a dot has more of its own than the slack.
bool DotsFor(const std::vector<Step>& steps, uint32_t sourceWidth, std::vector<Dot>& dots, uint32_t& widest) {
    dots.assign(sourceWidth, Dot{0, 0, 256});
    widest = 0;
    uint32_t i = 0;
    for (uint32_t x = 0; x < sourceWidth; ++x) {
        Dot& dot = dots[x];
        dot.at = i;
        while (i < steps.size() && steps[i].source == x && steps[i].weight == 256) ++i;
        dot.plain = i - dot.at;
        if (i < steps.size() && steps[i].source == x) dot.weight = steps[i++].weight;
        if (dot.plain > WidenSlack) return false;
        if (dot.plain > widest) widest = dot.plain;
    }
    return i == steps.size();
}

// The widening by source dot: every dot blended with the next in its own share
// first, byte by byte as BlendRows (a vector loop); then each dot's own columns
// as one store of Span words (at least as many as any dot has, at most the
// slack), its blended one after them, and the next dot writes on from there.
template <uint32_t Span>
void WidenByDots(const uint32_t* __restrict row, uint32_t sourceWidth, uint32_t* __restrict out) {
    const uint8_t* __restrict from = reinterpret_cast<const uint8_t*>(row);
    const uint8_t* __restrict next = from + 4;
    const uint16_t* __restrict shares = Indexed.dotShares.data();
    uint32_t* __restrict blends = Indexed.dotBlends.data();
    uint8_t* __restrict to = reinterpret_cast<uint8_t*>(blends);
    for (size_t i = 0; i < static_cast<size_t>(sourceWidth) * 4; ++i)
        to[i] = static_cast<uint8_t>(static_cast<uint16_t>(from[i] * shares[i] + next[i] * (256 - shares[i]) + 128) >> 8);
    const Dot* dots = Indexed.dots.data();
    for (uint32_t x = 0; x < sourceWidth; ++x) {
        const Dot dot = dots[x];
        const uint32_t c = row[x];
        uint32_t* at = out + dot.at;
        for (uint32_t i = 0; i < Span; ++i) at[i] = c;
        at[dot.plain] = blends[x];
    }
}

// The same at a whole factor K: every source dot K words. Four dots at a time,
// whose 4K words the compiler writes as whole vectors of shuffled dots.
template <uint32_t K>
void WidenWhole(const uint32_t* __restrict row, uint32_t sourceWidth, uint32_t* __restrict out) {
    size_t x = 0;
    for (; x + 4 <= sourceWidth; x += 4, out += 4 * K) {
        uint32_t v[4];
        for (size_t j = 0; j < 4; ++j) v[j] = row[x + j];
        for (size_t j = 0; j < 4; ++j)
            for (size_t k = 0; k < K; ++k) out[j * K + k] = v[j];
    }
    for (; x < sourceWidth; ++x, out += K)
        for (size_t k = 0; k < K; ++k) out[k] = row[x];
}

RowWiden WholeWidenFor(uint32_t k) {
    switch (k) {
        case 1: return WidenWhole<1>;
        case 2: return WidenWhole<2>;
        case 3: return WidenWhole<3>;
        case 4: return WidenWhole<4>;
        case 5: return WidenWhole<5>;
        case 6: return WidenWhole<6>;
        default: return nullptr;
    }
}

// The same at a factor of K and a half, which the run table gives as K words
// of an even source dot, one of it and the next half and half, K of the next:
// nine words for two dots at 4.5x.
template <uint32_t K>
void WidenHalf(const uint32_t* __restrict row, uint32_t sourceWidth, uint32_t* __restrict out) {
    constexpr size_t Pair = 2 * K + 1;
    size_t x = 0;
    // Four pairs at a time: a whole number of vectors of words.
    for (; x + 8 <= sourceWidth; x += 8, out += 4 * Pair) {
        uint32_t v[8], half[4];
        for (size_t j = 0; j < 8; ++j) v[j] = row[x + j];
        for (size_t j = 0; j < 4; ++j) half[j] = Mix(v[2 * j], v[2 * j + 1], 128);
        for (size_t j = 0; j < 4; ++j) {
            for (size_t k = 0; k < K; ++k) out[j * Pair + k] = v[2 * j];
            out[j * Pair + K] = half[j];
            for (size_t k = 0; k < K; ++k) out[j * Pair + K + 1 + k] = v[2 * j + 1];
        }
    }
    for (; x + 1 < sourceWidth; x += 2, out += Pair) {
        const uint32_t c0 = row[x], c1 = row[x + 1];
        for (size_t k = 0; k < K; ++k) out[k] = c0;
        out[K] = Mix(c0, c1, 128);
        for (size_t k = 0; k < K; ++k) out[K + 1 + k] = c1;
    }
}

// A half factor's widening, where the run table is exactly its pattern.
RowWiden HalfWidenFor(uint32_t sourceWidth, uint32_t width, const std::vector<Run>& across) {
    if (sourceWidth % 2 != 0 || (width * 2) % sourceWidth != 0 || (width * 2 / sourceWidth) % 2 == 0) return nullptr;
    const uint32_t k = (width * 2 / sourceWidth - 1) / 2;
    if (across.size() != static_cast<size_t>(sourceWidth) / 2 * 3) return nullptr;
    for (uint32_t pair = 0; pair < sourceWidth / 2; ++pair) {
        const Run* r = &across[static_cast<size_t>(pair) * 3];
        if (r[0].step.source != 2 * pair || r[0].step.weight != 256 || r[0].count != k || r[1].step.source != 2 * pair ||
            r[1].step.weight != 128 || r[1].count != 1 || r[2].step.source != 2 * pair + 1 || r[2].step.weight != 256 || r[2].count != k)
            return nullptr;
    }
    switch (k) {
        case 1: return WidenHalf<1>;
        case 2: return WidenHalf<2>;
        case 3: return WidenHalf<3>;
        case 4: return WidenHalf<4>;
        case 5: return WidenHalf<5>;
        default: return nullptr;
    }
}

struct Share {
    uint32_t source;
    uint32_t weight;  // in 1/to of a source dot
};

// Which source dots each of `to` output dots covers, and how much of each: the
// output dot is the mean of the source area under it. `first[i]` indexes
// output dot i's shares in `shares`.
void AreaShares(uint32_t from, uint32_t to, std::vector<Share>& shares, std::vector<uint32_t>& first) {
    shares.clear();
    first.resize(to + 1);
    for (uint32_t i = 0; i < to; ++i) {
        first[i] = static_cast<uint32_t>(shares.size());
        const uint64_t top = static_cast<uint64_t>(i) * from;
        const uint64_t bottom = top + from;
        for (uint64_t s = top / to; s * to < bottom && s < from; ++s) {
            const uint64_t a = s * to > top ? s * to : top;
            const uint64_t b = (s + 1) * to < bottom ? (s + 1) * to : bottom;
            shares.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(b - a)});
        }
    }
    first[to] = static_cast<uint32_t>(shares.size());
}

struct AreaScratch {
    uint32_t fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
    std::vector<Share> across, down;
    std::vector<uint32_t> acrossFirst, downFirst;
    std::vector<uint32_t> sums;     // source rows summed across, r,g,b per output column
    std::vector<uint8_t> built;
    std::vector<uint32_t> total, pixels;
    uint64_t multiplier = 0;        // n / whole as (n * multiplier) >> shift, exactly
    uint32_t shift = 0;
    uint64_t whole = 0;
};
thread_local AreaScratch Area;

void PrepareArea(uint32_t sourceWidth, uint32_t sourceHeight, ScaledSize size) {
    AreaScratch& s = Area;
    if (s.fromWidth == sourceWidth && s.fromHeight == sourceHeight && s.toWidth == size.width && s.toHeight == size.height) return;
    s.fromWidth = sourceWidth;
    s.fromHeight = sourceHeight;
    s.toWidth = size.width;
    s.toHeight = size.height;
    AreaShares(sourceWidth, size.width, s.across, s.acrossFirst);
    AreaShares(sourceHeight, size.height, s.down, s.downFirst);
    s.sums.resize(static_cast<size_t>(sourceHeight) * size.width * 3);
    s.built.assign(sourceHeight, 0);
    s.total.resize(static_cast<size_t>(size.width) * 3);
    s.pixels.resize(size.width);
    // Every weight pair sums to the whole area, so a total is below 256 * whole;
    // with whole < 2^L, n < 2^(8+L) and the multiplier ceil(2^(8+2L) / whole)
    // gives the exact quotient in 64 bits while L <= 23.
    s.whole = static_cast<uint64_t>(sourceWidth) * sourceHeight;
    uint32_t bits = 0;
    while ((1ull << bits) < s.whole) ++bits;
    s.shift = bits <= 23 ? 8 + 2 * bits : 0;
    s.multiplier = s.shift != 0 ? ((1ull << s.shift) + s.whole - 1) / s.whole : 0;
}

const uint32_t* SummedRow(const uint8_t* rgb, uint32_t row) {
    AreaScratch& s = Area;
    uint32_t* sums = s.sums.data() + static_cast<size_t>(row) * s.toWidth * 3;
    if (s.built[row]) return sums;
    s.built[row] = 1;
    const uint8_t* source = rgb + static_cast<size_t>(row) * s.fromWidth * 3;
    for (uint32_t x = 0; x < s.toWidth; ++x) {
        uint32_t sum[3] = {0, 0, 0};
        for (uint32_t i = s.acrossFirst[x]; i < s.acrossFirst[x + 1]; ++i) {
            const uint8_t* dot = source + static_cast<size_t>(s.across[i].source) * 3;
            for (int c = 0; c < 3; ++c) sum[c] += dot[c] * s.across[i].weight;
        }
        for (int c = 0; c < 3; ++c) sums[x * 3 + c] = sum[c];
    }
    return sums;
}
}  // namespace

ScaledSize ScaledPictureSize(uint32_t sourceWidth, uint32_t k) { return {sourceWidth * k, sourceWidth * k * 3 / 4}; }

void ScaleIndexedRows(const uint8_t* image, uint32_t sourceWidth, uint32_t sourceHeight, const uint32_t* colours,
                      ScaledSize size, uint32_t firstRow, uint32_t endRow, PixelFormat format, uint8_t* out, size_t pitch) {
    PrepareIndexed(sourceWidth, sourceHeight, size);
    IndexedScratch& s = Indexed;
    s.looked[0] = s.looked[1] = UINT32_MAX;
    uint32_t* wide = s.wide.data();
    for (uint32_t y = firstRow; y < endRow && y < size.height; ++y) {
        const Step step = s.down[y];
        // Rows that take the same source rows in the same shares are the same
        // row: the one just made, copied. Else rows first, at the source's width
        // (the blend of two rows, or one), then the columns.
        if (y == firstRow || step.source != s.down[y - 1].source || step.weight != s.down[y - 1].weight) {
            const uint32_t* row = ColourRow(image, step.source, colours);
            if (step.weight != 256) {
                BlendRows(row, ColourRow(image, step.source + 1, colours), step.weight, sourceWidth, s.blended.data());
                row = s.blended.data();
            }
            s.widen(row, sourceWidth, wide);
        }
        WriteRow(wide, size.width, format, out + pitch * y);
    }
}

void ScaleAreaRows(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, ScaledSize size, uint32_t firstRow,
                   uint32_t endRow, PixelFormat format, uint8_t* out, size_t pitch) {
    PrepareArea(sourceWidth, sourceHeight, size);
    AreaScratch& s = Area;
    s.built.assign(sourceHeight, 0);
    const size_t values = static_cast<size_t>(size.width) * 3;
    uint32_t* total = s.total.data();
    for (uint32_t y = firstRow; y < endRow && y < size.height; ++y) {
        std::memset(total, 0, values * 4);
        for (uint32_t i = s.downFirst[y]; i < s.downFirst[y + 1]; ++i) {
            const uint32_t* sums = SummedRow(rgb, s.down[i].source);
            const uint32_t weight = s.down[i].weight;
            for (size_t v = 0; v < values; ++v) total[v] += sums[v] * weight;
        }
        const uint64_t half = s.whole / 2;
        for (uint32_t x = 0; x < size.width; ++x) {
            uint32_t channel[3];
            for (int c = 0; c < 3; ++c) {
                const uint64_t n = total[x * 3 + c] + half;
                channel[c] = static_cast<uint32_t>(s.shift != 0 ? (n * s.multiplier) >> s.shift : n / s.whole);
            }
            s.pixels[x] = 0xFF000000u | channel[0] << 16 | channel[1] << 8 | channel[2];
        }
        WriteRow(s.pixels.data(), size.width, format, out + pitch * y);
    }
}

void AreaRowsCovering(uint32_t sourceHeight, uint32_t height, uint32_t first, uint32_t end, uint32_t& firstRow, uint32_t& endRow) {
    // Output row y covers source rows [y * H / h, ((y + 1) * H - 1) / h].
    firstRow = height;
    endRow = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint64_t top = static_cast<uint64_t>(y) * sourceHeight / height;
        const uint64_t last = (static_cast<uint64_t>(y + 1) * sourceHeight - 1) / height;
        if (last < first || top >= end) continue;
        if (firstRow == height) firstRow = y;
        endRow = y + 1;
    }
    if (firstRow > endRow) firstRow = endRow;
}
