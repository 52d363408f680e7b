// The picture scaled as a monitor of the time showed it, for the window, the
// pictures and the recording: each case against the scaling's definition,
// worked out dot by dot the slow way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/monitor/text_render.h"
#include "machine/pc/pc_core.h"
#include "support/named_rows.h"

namespace {
// A palette image with every kind of neighbour: smooth ramps, hard edges, noise.
void FillGraphics(DisplayCopy& display) {
    display.mode = DisplayMode::Graphics;
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x)
            display.image[y * 320 + x] = static_cast<uint8_t>(y < 60 ? x : y < 120 ? ((x / 7 + y / 5) % 2) * 255 : (x * 2654435761u + y * 40503u) >> 24);
    for (uint32_t i = 0; i < 256 * 3; ++i) display.palette[i] = static_cast<uint8_t>((i * 37 + i / 3) % 64);
}

void FillText(DisplayCopy& display) {
    display.mode = DisplayMode::Text;
    for (uint32_t row = 0; row < TextRows; ++row)
        for (uint32_t column = 0; column < TextColumns; ++column)
            display.cells[row][column] = static_cast<uint16_t>((row * 80 + column) * 40503u);
}

uint32_t Word(const uint8_t* rgb) { return 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]; }

// Along one axis: the source dot output dot i starts in, and its share in
// 1/256ths (the rest from the next one), from the area it covers.
void Share(uint32_t from, uint32_t to, uint32_t i, uint32_t& source, uint32_t& weight) {
    const uint64_t top = static_cast<uint64_t>(i) * from, bottom = top + from;
    source = static_cast<uint32_t>(top / to);
    const uint64_t split = static_cast<uint64_t>(source + 1) * to;
    weight = split >= bottom || source + 1 >= from ? 256 : static_cast<uint32_t>(((split - top) * 256 + from / 2) / from);
}

uint8_t Blend(uint8_t a, uint8_t b, uint32_t wa) { return static_cast<uint8_t>((a * wa + b * (256 - wa) + 128) >> 8); }

// The graphics picture by definition: rows blended first, then columns.
std::vector<uint32_t> GraphicsByDefinition(const DisplayCopy& display, ScaledSize size) {
    uint8_t rgb[256 * 3];
    PaletteToRgb(display.palette, rgb);
    std::vector<uint32_t> out(static_cast<size_t>(size.width) * size.height);
    for (uint32_t y = 0; y < size.height; ++y) {
        uint32_t row = 0, rowWeight = 0;
        Share(200, size.height, y, row, rowWeight);
        auto dot = [&](uint32_t x, int c) {
            const uint8_t a = rgb[display.image[row * 320 + x] * 3 + c];
            const uint8_t b = rowWeight == 256 ? a : rgb[display.image[(row + 1) * 320 + x] * 3 + c];
            return Blend(a, b, rowWeight);
        };
        for (uint32_t x = 0; x < size.width; ++x) {
            uint32_t column = 0, columnWeight = 0;
            Share(320, size.width, x, column, columnWeight);
            uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = columnWeight == 256 ? dot(column, k) : Blend(dot(column, k), dot(column + 1, k), columnWeight);
            out[static_cast<size_t>(y) * size.width + x] = Word(c);
        }
    }
    return out;
}

// The text picture by definition: each output dot the rounded mean of the 720x400 dots under it.
std::vector<uint32_t> TextByDefinition(const DisplayCopy& display, ScaledSize size) {
    std::vector<uint8_t> dots(static_cast<size_t>(TextDotsWide) * TextDotsHigh * 3);
    TextCellsToRgb(display.cells, 0, dots.data());
    std::vector<uint32_t> out(static_cast<size_t>(size.width) * size.height);
    const uint64_t whole = static_cast<uint64_t>(TextDotsWide) * TextDotsHigh;
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x) {
            uint64_t sum[3] = {0, 0, 0};
            // Source dot s covers [s * size, (s + 1) * size) in units of 1/size of a dot; the output dot [x * from, (x + 1) * from).
            for (uint64_t sy = static_cast<uint64_t>(y) * TextDotsHigh / size.height; sy * size.height < (y + uint64_t{1}) * TextDotsHigh && sy < TextDotsHigh; ++sy) {
                const uint64_t h = std::min((sy + 1) * size.height, (y + uint64_t{1}) * TextDotsHigh) - std::max(sy * size.height, static_cast<uint64_t>(y) * TextDotsHigh);
                for (uint64_t sx = static_cast<uint64_t>(x) * TextDotsWide / size.width; sx * size.width < (x + uint64_t{1}) * TextDotsWide && sx < TextDotsWide; ++sx) {
                    const uint64_t w = std::min((sx + 1) * size.width, (x + uint64_t{1}) * TextDotsWide) - std::max(sx * size.width, static_cast<uint64_t>(x) * TextDotsWide);
                    for (int c = 0; c < 3; ++c) sum[c] += dots[(sy * TextDotsWide + sx) * 3 + c] * w * h;
                }
            }
            uint8_t c[3];
            for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>((sum[k] + whole / 2) / whole);
            out[static_cast<size_t>(y) * size.width + x] = Word(c);
        }
    return out;
}

struct ScaleCase {
    const char* name;
    bool text;
    ScaledSize size;
};
class PictureScale : public ::testing::TestWithParam<ScaleCase> {};

// Every dot as the definition has it, in both pixel formats, and a band of rows
// drawn alone the same as in the whole picture, leaving the others untouched.
TEST_P(PictureScale, DotsAreTheDefinitionsInEveryFormatAndBand) {
    const ScaleCase& c = GetParam();
    static DisplayCopy display;
    if (c.text)
        FillText(display);
    else
        FillGraphics(display);
    const std::vector<uint32_t> expected = c.text ? TextByDefinition(display, c.size) : GraphicsByDefinition(display, c.size);
    const size_t dots = static_cast<size_t>(c.size.width) * c.size.height;

    std::vector<uint32_t> words(dots);
    DrawDisplayRows(display, 0, c.size, 0, c.size.height, PixelFormat::Xrgb32, reinterpret_cast<uint8_t*>(words.data()), c.size.width * 4);
    size_t wrong = 0;
    for (size_t i = 0; i < dots; ++i) wrong += words[i] != expected[i];
    EXPECT_EQ(wrong, 0u) << "dots unlike the definition";

    std::vector<uint8_t> rgb(dots * 3);
    DrawDisplayRows(display, 0, c.size, 0, c.size.height, PixelFormat::Rgb24, rgb.data(), c.size.width * 3);
    wrong = 0;
    for (size_t i = 0; i < dots; ++i) wrong += Word(&rgb[i * 3]) != expected[i];
    EXPECT_EQ(wrong, 0u) << "r,g,b dots unlike the definition";

    const uint32_t first = c.size.height / 3, end = c.size.height / 3 * 2 + 1;
    std::vector<uint32_t> band(dots, 0x12345678u);
    DrawDisplayRows(display, 0, c.size, first, end, PixelFormat::Xrgb32, reinterpret_cast<uint8_t*>(band.data()), c.size.width * 4);
    wrong = 0;
    for (size_t i = 0; i < dots; ++i) {
        const uint32_t y = static_cast<uint32_t>(i / c.size.width);
        wrong += band[i] != (y >= first && y < end ? expected[i] : 0x12345678u);
    }
    EXPECT_EQ(wrong, 0u) << "rows " << first << "-" << end << " drawn alone";

    // Rows wider apart than the picture, as in a window: nothing is written between them.
    const size_t wide = c.size.width + 8;
    std::vector<uint32_t> spaced(wide * c.size.height, 0x12345678u);
    DrawDisplayRows(display, 0, c.size, 0, c.size.height, PixelFormat::Xrgb32, reinterpret_cast<uint8_t*>(spaced.data()), wide * 4);
    wrong = 0;
    for (size_t i = 0; i < spaced.size(); ++i) {
        const size_t x = i % wide, y = i / wide;
        wrong += spaced[i] != (x < c.size.width ? expected[y * c.size.width + x] : 0x12345678u);
    }
    EXPECT_EQ(wrong, 0u) << "rows drawn at a wider pitch";
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureScale,
                         ::testing::Values(ScaleCase{"ModeItself", false, {320, 200}}, ScaleCase{"TwiceFourThirds", false, {640, 480}},
                                           ScaleCase{"ThriceFourThirds", false, {960, 720}}, ScaleCase{"SixTimes", false, {1920, 1440}},
                                           ScaleCase{"FullScreenWindow", false, {1418, 1064}},
                                           ScaleCase{"FourAndAHalf", false, {1440, 1080}}, ScaleCase{"TwoAndAHalf", false, {800, 600}}, ScaleCase{"SmallestWindow", false, {320, 240}},
                                           ScaleCase{"SixAndAQuarterWide", false, {2000, 210}},
                                           ScaleCase{"WiderThanTheWidening", false, {3000, 210}},
                                           ScaleCase{"TextItself", true, {720, 400}}, ScaleCase{"TextThrice", true, {960, 720}},
                                           ScaleCase{"TextFullScreen", true, {1418, 1064}}, ScaleCase{"TextShrunk", true, {320, 240}}),
                         RowName());

// Rows kept from one picture (its source rows in colour words) are never the
// next one's: after a new image, then a new palette, the rows the last picture
// ended with are drawn as their definition.
TEST(PictureScaleNext, TakesNothingFromTheLastPicture) {
    static DisplayCopy display;
    FillGraphics(display);
    const ScaledSize size{1418, 1064};
    std::vector<uint32_t> words(static_cast<size_t>(size.width) * size.height);
    DrawDisplayRows(display, 0, size, 0, size.height, PixelFormat::Xrgb32, reinterpret_cast<uint8_t*>(words.data()), size.width * 4);
    for (int change = 0; change < 2; ++change) {
        if (change == 0)
            for (uint32_t i = 0; i < ScreenBytes; ++i) display.image[i] = static_cast<uint8_t>(display.image[i] ^ 0x5A);
        else
            for (uint32_t i = 0; i < 256 * 3; ++i) display.palette[i] = static_cast<uint8_t>(63 - display.palette[i] % 64);
        // The last picture's last rows first: those it kept.
        const uint32_t first = size.height - 3;
        DrawDisplayRows(display, 0, size, first, size.height, PixelFormat::Xrgb32, reinterpret_cast<uint8_t*>(words.data()), size.width * 4);
        const std::vector<uint32_t> expected = GraphicsByDefinition(display, size);
        size_t wrong = 0;
        for (size_t i = static_cast<size_t>(first) * size.width; i < words.size(); ++i) wrong += words[i] != expected[i];
        EXPECT_EQ(wrong, 0u) << (change == 0 ? "after a new image" : "after a new palette");
    }
}

// The recording's frames: BT.601 studio-range Y of each dot of the picture, and
// U and V of the mean of each 2x2, the way an encoder expects them.
struct PlanesCase {
    const char* name;
    bool text;
};
class RecordingPlanes : public ::testing::TestWithParam<PlanesCase> {};

TEST_P(RecordingPlanes, AreThePicturesDotsInStudioRange) {
    static DisplayCopy display;
    if (GetParam().text)
        FillText(display);
    else
        FillGraphics(display);
    std::vector<uint8_t> rgb(960 * 720 * 3), planes(960 * 720 * 3 / 2);
    DrawDisplay(display, 0, 3, PixelFormat::Rgb24, rgb.data(), 960 * 3);
    DrawDisplayYuv420(display, 0, 3, planes.data());
    auto at = [&](uint32_t x, uint32_t y, int c) { return static_cast<double>(rgb[(static_cast<size_t>(y) * 960 + x) * 3 + c]); };
    double worst = 0;
    for (uint32_t y = 0; y < 720; ++y)
        for (uint32_t x = 0; x < 960; ++x) {
            const double luma = 16 + 219.0 / 255 * (0.299 * at(x, y, 0) + 0.587 * at(x, y, 1) + 0.114 * at(x, y, 2));
            worst = std::max(worst, std::abs(planes[y * 960 + x] - luma));
        }
    for (uint32_t y = 0; y < 360; ++y)
        for (uint32_t x = 0; x < 480; ++x) {
            double mean[3];
            for (int c = 0; c < 3; ++c) mean[c] = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) / 4;
            const double u = 128 + 224.0 / 255 * (-0.168736 * mean[0] - 0.331264 * mean[1] + 0.5 * mean[2]);
            const double v = 128 + 224.0 / 255 * (0.5 * mean[0] - 0.418688 * mean[1] - 0.081312 * mean[2]);
            worst = std::max(worst, std::abs(planes[960 * 720 + y * 480 + x] - u));
            worst = std::max(worst, std::abs(planes[960 * 720 + 480 * 360 + y * 480 + x] - v));
        }
    EXPECT_LE(worst, 0.51);  // rounded to the nearest
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingPlanes, ::testing::Values(PlanesCase{"Graphics", false}, PlanesCase{"Text", true}),
                         RowName());
}  // namespace
