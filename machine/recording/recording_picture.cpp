#include "machine/recording/recording_picture.h"

#include <cstring>
#include <vector>

namespace {
// The 4:2:0 planes, one after the other, before they go to the encoder's rows.
void DrawPlanes(const DisplayCopy& display, uint64_t time, ScaledSize size, EncoderPicture& picture) {
    static std::vector<uint8_t> planes;
    const size_t luma = static_cast<size_t>(size.width) * size.height;
    planes.resize(luma * 3 / 2);
    DrawDisplayYuv420(display, time, size, planes.data());
    const uint8_t* from = planes.data();
    for (int p = 0; p < 3; ++p) {
        const uint32_t w = p == 0 ? size.width : size.width / 2, h = p == 0 ? size.height : size.height / 2;
        for (uint32_t y = 0; y < h; ++y, from += w) std::memcpy(picture.planes[p] + static_cast<size_t>(y) * picture.pitch[p], from, w);
    }
}

// A graphics frame's own dots, each the source dot under it (every fifth row
// twice for the 4:3 shape), and the mode's palette: exactly its colours. Each
// colour is given once: FFmpeg 5.1's GIF encoder, shrinking a palette, sends
// the dots of a colour given twice to its first entry.
void DrawGraphicsDots(const DisplayCopy& display, ScaledSize size, EncoderPicture& picture) {
    uint32_t words[256];
    PaletteToWords(display.palette, words);
    uint8_t index[256];
    uint32_t colours = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = 0;
        while (c < colours && picture.palette[c] != words[i]) ++c;
        if (c == colours) picture.palette[colours++] = words[i];
        index[i] = static_cast<uint8_t>(c);
    }
    for (uint32_t c = colours; c < 256; ++c) picture.palette[c] = picture.palette[0];
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* from = display.image + static_cast<size_t>(y * 200 / size.height) * 320;
        uint8_t* out = picture.planes[0] + static_cast<size_t>(y) * picture.pitch[0];
        for (uint32_t x = 0; x < size.width; ++x) out[x] = index[from[x * 320 / size.width]];
    }
}

// The text screen at its own 720x400, each dot of the picture the one under
// it: the text's sixteen colours, each given its index as it first comes.
void DrawTextDots(const DisplayCopy& display, uint64_t time, ScaledSize size, EncoderPicture& picture) {
    const ScaledSize own = DisplayPictureSize(DisplayMode::Text, 1);
    static std::vector<uint8_t> rgb;
    rgb.resize(static_cast<size_t>(own.width) * own.height * 3);
    DrawDisplay(display, time, 1, PixelFormat::Rgb24, rgb.data(), static_cast<size_t>(own.width) * 3);
    uint32_t colours = 0;
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* row = rgb.data() + static_cast<size_t>(y * own.height / size.height) * own.width * 3;
        uint8_t* out = picture.planes[0] + static_cast<size_t>(y) * picture.pitch[0];
        for (uint32_t x = 0; x < size.width; ++x) {
            const uint8_t* dot = row + static_cast<size_t>(x * own.width / size.width) * 3;
            const uint32_t word = 0xFF000000u | uint32_t{dot[0]} << 16 | uint32_t{dot[1]} << 8 | dot[2];
            uint32_t i = 0;
            while (i < colours && picture.palette[i] != word) ++i;
            if (i == colours && colours < 256) picture.palette[colours++] = word;
            out[x] = static_cast<uint8_t>(i < 256 ? i : 0);
        }
    }
    for (uint32_t c = colours; c < 256; ++c) picture.palette[c] = colours > 0 ? picture.palette[0] : 0xFF000000u;
}
}  // namespace

void DrawRecordingPicture(const DisplayCopy& display, uint64_t time, ScaledSize size, const RecordingForm& form, EncoderPicture& picture) {
    if (form.form != VideoForm::Gif) return DrawPlanes(display, time, size, picture);
    if (display.mode == DisplayMode::Graphics) return DrawGraphicsDots(display, size, picture);
    DrawTextDots(display, time, size, picture);
}
