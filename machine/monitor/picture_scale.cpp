#include "machine/monitor/picture_scale.h"

#include <cstring>

#include "machine/monitor/display.h"
#include "machine/pc/pc_core.h"

namespace {
struct Share {
    uint32_t source;
    uint32_t weight;  // in 1/to of a source dot
};

// Which source dots each of `to` output dots covers, and how much of each: the
// output dot is the mean of the source area under it.
std::vector<std::vector<Share>> Shares(uint32_t from, uint32_t to) {
    std::vector<std::vector<Share>> shares(to);
    for (uint32_t i = 0; i < to; ++i) {
        const uint64_t top = static_cast<uint64_t>(i) * from;
        const uint64_t bottom = top + from;
        for (uint64_t s = top / to; s * to < bottom && s < from; ++s) {
            const uint64_t a = s * to > top ? s * to : top;
            const uint64_t b = (s + 1) * to < bottom ? (s + 1) * to : bottom;
            shares[i].push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(b - a)});
        }
    }
    return shares;
}
// Each source pixel of a palette image as four bytes (blue, green, red, FFh), k times over.
void WidenIndexed(const uint8_t* image, const uint8_t* palette, uint32_t k, uint8_t* wide) {
    uint8_t rgb[256 * 3];
    PaletteToRgb(palette, rgb);
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = 0xFF000000u | static_cast<uint32_t>(rgb[i * 3] << 16) | static_cast<uint32_t>(rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
    for (uint32_t i = 0; i < ScreenBytes; ++i) {
        const uint32_t c = colour[image[i]];
        for (uint32_t r = 0; r < k; ++r, wide += 4) std::memcpy(wide, &c, 4);
    }
}

template <uint32_t Bytes>
void Scale(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, uint8_t* out, size_t pitch,
           const uint8_t* indexed = nullptr, const uint8_t* palette = nullptr) {
    const ScaledSize size = ScaledPictureSize(sourceWidth, k);
    const size_t rowBytes = static_cast<size_t>(size.width) * Bytes;
    // Every source row widened once; output rows are copies or blends of them.
    static thread_local std::vector<uint8_t> wide;
    wide.resize(rowBytes * sourceHeight);
    if constexpr (Bytes == 4) {
        if (indexed != nullptr) WidenIndexed(indexed, palette, k, wide.data());
    }
    for (uint32_t y = 0; indexed == nullptr && y < sourceHeight; ++y) {
        const uint8_t* from = rgb + static_cast<size_t>(y) * sourceWidth * 3;
        uint8_t* to = wide.data() + rowBytes * y;
        for (uint32_t x = 0; x < sourceWidth; ++x, from += 3) {
            uint8_t pixel[4];
            if constexpr (Bytes == 4) {
                // Blue, green, red, unused: the window's own order.
                pixel[0] = from[2];
                pixel[1] = from[1];
                pixel[2] = from[0];
                pixel[3] = 0xFF;
            } else {
                std::memcpy(pixel, from, 3);
            }
            for (uint32_t r = 0; r < k; ++r, to += Bytes) std::memcpy(to, pixel, Bytes);
        }
    }
    for (uint32_t y = 0; y < size.height; ++y) {
        // Output row y covers source rows [y * H / h, (y + 1) * H / h), in units of 1/h of a row.
        const uint32_t top = y * sourceHeight;
        const uint32_t bottom = top + sourceHeight;
        const uint32_t first = top / size.height;
        const uint32_t split = (first + 1) * size.height;
        uint8_t* dest = out + pitch * y;
        const uint8_t* a = wide.data() + rowBytes * first;
        if (split >= bottom || first + 1 >= sourceHeight) {
            std::memcpy(dest, a, rowBytes);
            continue;
        }
        // The output row straddles two source rows (never more: the picture is only
        // enlarged). The weights are in 1/256ths, so the sums fit 16 bits and the
        // loop runs many bytes at a time; every user of the scaling gets the same numbers.
        const uint16_t wa = static_cast<uint16_t>(((split - top) * 256 + sourceHeight / 2) / sourceHeight);
        const uint16_t wb = static_cast<uint16_t>(256 - wa);
        const uint8_t* b = a + rowBytes;
        for (size_t i = 0; i < rowBytes; ++i)
            dest[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb + 128) >> 8);
    }
}
}  // namespace

ScaledSize ScaledPictureSize(uint32_t sourceWidth, uint32_t k) { return {sourceWidth * k, sourceWidth * k * 3 / 4}; }

void ScalePicture(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, std::vector<uint8_t>& out) {
    const ScaledSize size = ScaledPictureSize(sourceWidth, k);
    out.resize(static_cast<size_t>(size.width) * size.height * 3);
    Scale<3>(rgb, sourceWidth, sourceHeight, k, out.data(), static_cast<size_t>(size.width) * 3);
}

void ScalePictureForWindow(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, uint8_t* out, size_t pitch) {
    Scale<4>(rgb, sourceWidth, sourceHeight, k, out, pitch);
}

void ScaleGraphicsForWindow(const uint8_t* image, const uint8_t* palette, uint32_t k, uint8_t* out, size_t pitch) {
    Scale<4>(nullptr, 320, 200, k, out, pitch, image, palette);
}

void ScaleArea(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    const auto across = Shares(sourceWidth, width);
    const auto down = Shares(sourceHeight, height);
    out.resize(static_cast<size_t>(width) * height * 3);
    const uint64_t whole = static_cast<uint64_t>(sourceWidth) * sourceHeight;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint64_t sum[3] = {0, 0, 0};
            for (const Share& v : down[y])
                for (const Share& h : across[x]) {
                    const uint8_t* dot = &rgb[(static_cast<size_t>(v.source) * sourceWidth + h.source) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(dot[c]) * v.weight * h.weight;
                }
            for (int c = 0; c < 3; ++c)
                out[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>((sum[c] + whole / 2) / whole);
        }
    }
}
