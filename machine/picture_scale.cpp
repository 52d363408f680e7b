#include "machine/picture_scale.h"

#include <cstring>

namespace {
template <uint32_t Bytes>
void Scale(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, uint8_t* out, size_t pitch) {
    const ScaledSize size = ScaledPictureSize(sourceWidth, k);
    const size_t rowBytes = static_cast<size_t>(size.width) * Bytes;
    // Every source row widened once; output rows are copies or blends of them.
    static thread_local std::vector<uint8_t> wide;
    wide.resize(rowBytes * sourceHeight);
    for (uint32_t y = 0; y < sourceHeight; ++y) {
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
        // enlarged). The weights are in 1/65,536ths, the same for every user of the
        // scaling, so the window and the pictures agree to the last bit.
        const uint32_t wa = static_cast<uint32_t>((static_cast<uint64_t>(split - top) * 65536 + sourceHeight / 2) / sourceHeight);
        const uint32_t wb = 65536 - wa;
        const uint8_t* b = a + rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) dest[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb + 32768) >> 16);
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
