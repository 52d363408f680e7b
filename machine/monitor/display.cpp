/*
 * Takes a snapshot of the emulated screen and turns it into pixels for a window or into planar YUV
 * for an encoder. CopyDisplay is the one step that reads the live Vga and TextConsole state; all
 * drawing afterwards works from the DisplayCopy. Graphics pictures go through a colour table and
 * an indexed scaler, text screens through a dot buffer and an area scaler. The YUV path first
 * draws 32-bit pixels through the same row drawing, then derives luma and chroma from them. Work
 * buffers are kept per thread and reused between calls.
 */
#include "machine/monitor/display.h"

#include <cstring>
#include <vector>

#include "machine/monitor/text_render.h"

// Copies image, palette and cells whatever the mode, so the part the mode doesn't use is simply
// carried along.
void CopyDisplay(DisplayCopy& copy) {
    copy.mode = Vga.mode;
    std::memcpy(copy.image, Vga.image, sizeof copy.image);
    std::memcpy(copy.palette, Vga.palette, sizeof copy.palette);
    std::memcpy(copy.cells, TextConsole.cells, sizeof copy.cells);
}

void PaletteToRgb(const uint8_t* palette, uint8_t* rgb) {
    for (int i = 0; i < 256 * 3; ++i) {
        // Palette entries have six bits; repeating the top two at the bottom stretches them over
        // the full byte: 63 gives 252 + 3 = 255, 32 gives 128 + 2 = 130, and 0 stays 0.
        const uint8_t v = palette[i] & 0x3F;
        rgb[i] = static_cast<uint8_t>((v << 2) | (v >> 4));
    }
}

void PaletteToWords(const uint8_t* palette, uint32_t* colours) {
    uint8_t rgb[256 * 3];
    PaletteToRgb(palette, rgb);
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | static_cast<uint32_t>(rgb[i * 3] << 16) | static_cast<uint32_t>(rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
}

// Factors 0 and 1 both mean the mode's native size. From 2 on the mode no longer matters, so text
// and graphics pictures come out equally large.
ScaledSize DisplayPictureSize(DisplayMode mode, uint32_t k) {
    if (k <= 1) return mode == DisplayMode::Graphics ? ScaledSize{320, 200} : ScaledSize{TextDotsWide, TextDotsHigh};
    return ScaledPictureSize(320, k);
}

void DrawDisplay(const DisplayCopy& display, uint64_t time, uint32_t k, PixelFormat format, uint8_t* out, size_t pitch) {
    const ScaledSize size = DisplayPictureSize(display.mode, k);
    DrawDisplayRows(display, time, size, 0, size.height, format, out, pitch);
}

// Draws rows firstRow up to but not including endRow of a picture of the given size. The time
// matters to text only; the graphics path ignores it.
void DrawDisplayRows(const DisplayCopy& display, uint64_t time, ScaledSize size, uint32_t firstRow, uint32_t endRow,
                     PixelFormat format, uint8_t* out, size_t pitch) {
    if (endRow > size.height) endRow = size.height;
    // An empty range ends here, and so does a picture of height 0, which would otherwise divide by
    // zero below.
    if (firstRow >= endRow) return;
    if (display.mode == DisplayMode::Graphics) {
        uint32_t colours[256];
        PaletteToWords(display.palette, colours);
        return ScaleIndexedRows(display.image, 320, 200, colours, size, firstRow, endRow, format, out, pitch);
    }
    // Only the text rows under the rows asked for are turned into dots.
    static thread_local std::vector<uint8_t> dots;
    // Sized for the whole text screen so that dot rows keep their places; rows outside the span
    // drawn below may still hold dots of an earlier call.
    dots.resize(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    const uint64_t top = static_cast<uint64_t>(firstRow) * TextDotsHigh / size.height;
    // The last dot row touched, inclusive. With 400 dot rows in 720 picture rows, rows 100 to 200
    // give top 55 and last 79999 / 720 = 111, hence text rows 3 to 6.
    const uint64_t last = (static_cast<uint64_t>(endRow) * TextDotsHigh - 1) / size.height;
    TextCellRowsToRgb(display.cells, time, static_cast<uint32_t>(top / 16), static_cast<uint32_t>(last / 16 + 1), dots.data());
    ScaleAreaRows(dots.data(), TextDotsWide, TextDotsHigh, size, firstRow, endRow, format, out, pitch);
}

void TextRowsInPicture(ScaledSize size, uint32_t firstTextRow, uint32_t endTextRow, uint32_t& firstRow, uint32_t& endRow) {
    AreaRowsCovering(TextDotsHigh, size.height, firstTextRow * 16, endTextRow * 16, firstRow, endRow);
}

namespace {
// BT.601 in studio range, in 1/65536ths: Y = 16 + 219/255 (0.299 r + 0.587 g + 0.114 b),
// U and V = 128 + 224/255 of the colour differences scaled to +-0.5.
constexpr int32_t YR = 16829, YG = 33039, YB = 6416;
// Each chroma row of weights sums to zero, so any grey gives exactly 128. The largest swing is
// 28784 * 255 / 65536, about 112, which keeps results within 16 to 240 without clamping.
constexpr int32_t UR = -9714, UG = -19070, UB = 28784;
constexpr int32_t VR = 28784, VG = -24103, VB = -4681;

inline uint8_t Luma(uint32_t c) {
    const int32_t r = static_cast<int32_t>((c >> 16) & 0xFF), g = static_cast<int32_t>((c >> 8) & 0xFF), b = static_cast<int32_t>(c & 0xFF);
    // The 32768 rounds to nearest: black gives 16 and white 235.
    return static_cast<uint8_t>((YR * r + YG * g + YB * b + (16 << 16) + 32768) >> 16);
}

}  // namespace

void DrawDisplayYuv420(const DisplayCopy& display, uint64_t time, uint32_t k, uint8_t* planes) {
    DrawDisplayYuv420(display, time, DisplayPictureSize(display.mode, k), planes);
}

// Writes three packed planes: Y at full size, then U and V at half width and half height,
// 1,036,800 bytes for 960x720. With an odd width or height the last column or row gets no chroma
// sample of its own.
void DrawDisplayYuv420(const DisplayCopy& display, uint64_t time, ScaledSize size, uint8_t* planes) {
    const uint32_t k = size.width / 320;
    uint8_t* yPlane = planes;
    uint8_t* uPlane = yPlane + static_cast<size_t>(size.width) * size.height;
    uint8_t* vPlane = uPlane + static_cast<size_t>(size.width / 2) * (size.height / 2);
    static thread_local std::vector<uint32_t> words;
    // The graphics picture's columns only repeat k times: its distinct dots are a
    // picture of the source's width and the full height, a k-th of the work.
    const bool narrow = display.mode == DisplayMode::Graphics && size.width % 320 == 0;
    const uint32_t across = narrow ? 320 : size.width;
    words.resize(static_cast<size_t>(across) * size.height);
    DrawDisplayRows(display, time, ScaledSize{across, size.height}, 0, size.height, PixelFormat::Xrgb32,
                    reinterpret_cast<uint8_t*>(words.data()), static_cast<size_t>(across) * 4);
    // Simple loops over raw, unaliased pointers, which the compiler vectorises.
    static thread_local std::vector<uint32_t> columns;
    static thread_local std::vector<uint8_t> lumas;
    const size_t stored = static_cast<size_t>(across) * size.height;
    columns.resize(size.width);
    lumas.resize(stored);
    uint32_t* __restrict const column = columns.data();
    uint8_t* __restrict const luma = lumas.data();
    const uint32_t* __restrict const dots = words.data();
    // Maps an output column to its stored dot: at k = 3 columns 0 to 2 read dot 0 and columns 3 to
    // 5 dot 1. Without narrowing it is the identity.
    for (uint32_t x = 0; x < size.width; ++x) column[x] = narrow ? x / k : x;
    for (size_t i = 0; i < stored; ++i) luma[i] = Luma(dots[i]);
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* __restrict from = luma + static_cast<size_t>(y) * across;
        uint8_t* __restrict out = yPlane + static_cast<size_t>(y) * size.width;
        // Same result as the lookup below, written out for a factor of three.
        if (narrow && k == 3) {
            for (uint32_t x = 0; x < across; ++x) out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = from[x];
        } else {
            for (uint32_t x = 0; x < size.width; ++x) out[x] = from[column[x]];
        }
    }
    const uint32_t half = size.width / 2;
    static thread_local std::vector<int32_t> chromaSums;
    chromaSums.resize(static_cast<size_t>(across) * 2);
    int32_t* __restrict const uSum = chromaSums.data();
    int32_t* __restrict const vSum = uSum + across;
    // Adds the 128 bias and half a unit for rounding. The bias outweighs the most negative sum, so
    // the shifted value is never negative.
    constexpr int32_t offset = (128 << 18) + (1 << 17);  // four dots in 1/65536ths: a shift of 18
    for (uint32_t y = 0; y + 1 < size.height; y += 2) {
        // U and V are linear in r, g and b: each stored dot's pair over the two rows
        // first, then two columns a sample, exactly as from the four dots' sums.
        const uint32_t* __restrict top = dots + static_cast<size_t>(y) * across;
        const uint32_t* __restrict bottom = top + across;
        for (uint32_t x = 0; x < across; ++x) {
            const uint32_t a = top[x], b = bottom[x];
            const int32_t r = static_cast<int32_t>(((a >> 16) & 0xFF) + ((b >> 16) & 0xFF));
            const int32_t g = static_cast<int32_t>(((a >> 8) & 0xFF) + ((b >> 8) & 0xFF));
            const int32_t bl = static_cast<int32_t>((a & 0xFF) + (b & 0xFF));
            uSum[x] = UR * r + UG * g + UB * bl;
            vSum[x] = VR * r + VG * g + VB * bl;
        }
        uint8_t* __restrict u = uPlane + static_cast<size_t>(y / 2) * half;
        uint8_t* __restrict v = vPlane + static_cast<size_t>(y / 2) * half;
        if (narrow && k == 3) {
            // Two stored dots are six output columns, three samples: a a | a b | b b.
            for (uint32_t x = 0; x + 1 < across; x += 2, u += 3, v += 3) {
                const int32_t ua = uSum[x], ub = uSum[x + 1], va = vSum[x], vb = vSum[x + 1];
                // Both columns of this sample show the same dot, so its two-row sum counts twice
                // to make up four dots.
                u[0] = static_cast<uint8_t>((2 * ua + offset) >> 18);
                u[1] = static_cast<uint8_t>((ua + ub + offset) >> 18);
                u[2] = static_cast<uint8_t>((2 * ub + offset) >> 18);
                v[0] = static_cast<uint8_t>((2 * va + offset) >> 18);
                v[1] = static_cast<uint8_t>((va + vb + offset) >> 18);
                v[2] = static_cast<uint8_t>((2 * vb + offset) >> 18);
            }
            continue;
        }
        for (uint32_t i = 0; i < half; ++i) {
            // Sample i covers output columns 2i and 2i + 1, which may share one stored dot: at k =
            // 2, p and q are always equal.
            const uint32_t p = column[i * 2], q = column[i * 2 + 1];
            u[i] = static_cast<uint8_t>((uSum[p] + uSum[q] + offset) >> 18);
            v[i] = static_cast<uint8_t>((vSum[p] + vSum[q] + offset) >> 18);
        }
    }
}
