#include "machine/picture_scale.h"

#include <cstring>

namespace {
// Blends of two source rows in 1/65,536ths; the same numbers for every user of
// the scaling, so the window and the pictures agree to the last bit.
uint8_t Blend(uint32_t a, uint32_t b, uint32_t weightOfA) { return static_cast<uint8_t>((a * weightOfA + b * (65536 - weightOfA) + 32768) >> 16); }

template <uint32_t Bytes>
void Scale(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, std::vector<uint8_t>& out) {
    const ScaledSize size = ScaledPictureSize(sourceWidth, k);
    const size_t rowBytes = static_cast<size_t>(size.width) * Bytes;
    out.resize(rowBytes * size.height);
    // Every source row widened once; output rows are copies or blends of them.
    static thread_local std::vector<uint8_t> wide;
    wide.resize(rowBytes * sourceHeight);
    for (uint32_t y = 0; y < sourceHeight; ++y) {
        const uint8_t* from = rgb + static_cast<size_t>(y) * sourceWidth * 3;
        uint8_t* to = wide.data() + rowBytes * y;
        for (uint32_t x = 0; x < sourceWidth; ++x, from += 3) {
            for (uint32_t r = 0; r < k; ++r, to += Bytes) {
                if constexpr (Bytes == 4) {
                    to[0] = from[2];  // blue, green, red, unused: the window's own order
                    to[1] = from[1];
                    to[2] = from[0];
                    to[3] = 0xFF;
                } else {
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                }
            }
        }
    }
    for (uint32_t y = 0; y < size.height; ++y) {
        // Output row y covers source rows [y * H / h, (y + 1) * H / h), in units of 1/h of a row.
        const uint32_t top = y * sourceHeight;
        const uint32_t bottom = top + sourceHeight;
        const uint32_t first = top / size.height;
        const uint32_t split = (first + 1) * size.height;
        uint8_t* dest = out.data() + rowBytes * y;
        const uint8_t* a = wide.data() + rowBytes * first;
        if (split >= bottom || first + 1 >= sourceHeight) {
            std::memcpy(dest, a, rowBytes);
            continue;
        }
        // The output row straddles two source rows (never more: the picture is only enlarged).
        const uint32_t weightOfA = static_cast<uint32_t>((static_cast<uint64_t>(split - top) * 65536 + sourceHeight / 2) / sourceHeight);
        const uint8_t* b = a + rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) dest[i] = Blend(a[i], b[i], weightOfA);
    }
}
}  // namespace

ScaledSize ScaledPictureSize(uint32_t sourceWidth, uint32_t k) { return {sourceWidth * k, sourceWidth * k * 3 / 4}; }

void ScalePicture(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, std::vector<uint8_t>& out) {
    Scale<3>(rgb, sourceWidth, sourceHeight, k, out);
}

void ScalePictureForWindow(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, std::vector<uint8_t>& out) {
    Scale<4>(rgb, sourceWidth, sourceHeight, k, out);
}
