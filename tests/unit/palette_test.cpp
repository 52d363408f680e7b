/*
 * Checks the palette for depth, whose entries 1 to 255 fade to black with a separate shift for
 * each colour component. One test computes entries into a local buffer; the other sets a timer
 * seed, starts the machine with it, builds the palette and reads the result from Vga.
 */
#include <gtest/gtest.h>

#include <set>

#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "support/named_rows.h"
#include "render/depth_buffer.h"
#include "render/random.h"

namespace {
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The buffer has no entry 0, so entry 1 lies at byte 0 and e must be 1 to 255.
Rgb EntryOf(const uint8_t* entries, int e) { return {entries[(e - 1) * 3], entries[(e - 1) * 3 + 1], entries[(e - 1) * 3 + 2]}; }

struct PaletteCase {
    const char* name;
    uint8_t red, green, blue;
    int entry;
    Rgb expected;
};
class DepthPalette : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(DepthPalette, EntryFollowsTheShifts) {
    const PaletteCase& c = GetParam();
    uint8_t entries[255 * 3];
    DepthPaletteEntries(c.red, c.green, c.blue, entries);
    EXPECT_EQ(EntryOf(entries, c.entry), c.expected);
}

// The values fit (256 - entry) >> (2 + shift): entry 252 gives 4 >> 2 = 1, entry 253 gives 3 >> 2
// = 0, and entry 1 halved gives 255 >> 3 = 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, DepthPalette,
    ::testing::Values(PaletteCase{"FullEntry1", 0, 0, 0, 1, {63, 63, 63}},
                      PaletteCase{"FullEntry252", 0, 0, 0, 252, {1, 1, 1}},
                      PaletteCase{"FullEntry253", 0, 0, 0, 253, {0, 0, 0}},
                      PaletteCase{"FullEntry255", 0, 0, 0, 255, {0, 0, 0}},
                      PaletteCase{"RedAndGreenHalved", 1, 1, 0, 1, {31, 31, 63}},
                      PaletteCase{"GreenAndBlueHalved", 0, 1, 1, 1, {63, 31, 31}},
                      PaletteCase{"RedAndBlueHalvedEntry253", 1, 0, 1, 253, {0, 0, 0}},
                      // red and green halved force blue to full
                      PaletteCase{"AllHalvedEntry1", 1, 1, 1, 1, {31, 31, 63}},
                      PaletteCase{"AllHalvedEntry128", 1, 1, 1, 128, {16, 16, 32}}),
    RowName());

TEST(BuildPalette, TintDependsOnTheTimerAndIsNeverTheDimGrey) {
    std::set<std::tuple<int, int, int>> tints;
    for (uint32_t seed = 0; seed < 65536; seed += 997) {
        HostOptions options;
        options.timerSeed = static_cast<uint16_t>(seed);
        StartHeadless(options);
        // The same generator state for every seed leaves the timer as the only cause of a
        // different tint.
        Random = RandomState{};
        BuildPalette();
        const uint8_t* entry1 = Vga.palette + 3;
        ASSERT_FALSE(entry1[0] == 31 && entry1[1] == 31 && entry1[2] == 31) << seed;
        EXPECT_EQ(Vga.palette[0], 0);  // entry 0 keeps what the mode left
        tints.insert({entry1[0], entry1[1], entry1[2]});
    }
    EXPECT_GE(tints.size(), 4u);
}
}  // namespace
