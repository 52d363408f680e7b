#include "machine/picture_scale.h"

#include <cstring>

#include "machine/pc_core.h"

namespace {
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
