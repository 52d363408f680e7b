#include "machine/picture_scale.h"

#include <cstring>

ScaledSize ScaledPictureSize(uint32_t sourceWidth, uint32_t k) { return {sourceWidth * k, sourceWidth * k * 3 / 4}; }

void ScalePicture(const uint8_t* rgb, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t k, std::vector<uint8_t>& out) {
    const ScaledSize size = ScaledPictureSize(sourceWidth, k);
    out.resize(static_cast<size_t>(size.width) * size.height * 3);
    std::vector<uint8_t> row(static_cast<size_t>(sourceWidth) * 3);
    for (uint32_t y = 0; y < size.height; ++y) {
        // Output row y covers source rows [y * H / h, (y + 1) * H / h), in units of 1/h of a row.
        const uint32_t top = y * sourceHeight;
        const uint32_t bottom = top + sourceHeight;
        const uint32_t first = top / size.height;
        const uint32_t split = (first + 1) * size.height;
        if (split >= bottom || first + 1 >= sourceHeight) {
            std::memcpy(row.data(), rgb + static_cast<size_t>(first) * sourceWidth * 3, row.size());
        } else {
            // The output row straddles two source rows (never more: the picture is only enlarged).
            const uint32_t wFirst = split - top;
            const uint32_t wSecond = bottom - split;
            const uint8_t* a = rgb + static_cast<size_t>(first) * sourceWidth * 3;
            const uint8_t* b = a + static_cast<size_t>(sourceWidth) * 3;
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>((a[i] * wFirst + b[i] * wSecond + sourceHeight / 2) / sourceHeight);
        }
        uint8_t* dest = out.data() + static_cast<size_t>(y) * size.width * 3;
        for (uint32_t x = 0; x < sourceWidth; ++x)
            for (uint32_t r = 0; r < k; ++r) std::memcpy(dest + (static_cast<size_t>(x) * k + r) * 3, &row[x * 3], 3);
    }
}
