// The text screen as a VGA shows it (9x16 cells, the text palette, blinking)
// and as the terminal print gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/pc/fonts.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "machine/monitor/display.h"
#include "machine/outputs/png_file.h"
#include "machine/outputs/terminal_print.h"
#include "machine/monitor/text_render.h"
#include "support/named_rows.h"
#include "support/scratch.h"
#include "support/test_entries.h"

namespace {
// Checks the text screen by setting cells or writing lines into the shared TextConsole, then
// rendering them to RGB dots, printing them to a temporary file or writing a PNG, and reading the
// result back. The fixture starts the machine and sets text mode before each of its tests, so
// cells start out cleared. The two parameterized suites need no machine: they call the dot-row and
// palette functions directly. Dots are compared as colour numbers, found by looking their RGB
// bytes up in the palette.
struct TextScreen : ::testing::Test {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(TextDotsWide * TextDotsHigh * 3);
    void SetUp() override {
        StartHeadless(HostOptions{});
        SetTextMode();
    }
    // Renders and gives the colour number of a dot, from the palette.
    int DotColour(uint64_t time, uint32_t x, uint32_t y) {
        TextScreenToRgb(time, rgb.data());
        return ColourAt(x, y);
    }
    // Reads the last rendering without drawing again, so TextScreenToRgb must have run since the
    // cells changed. A dot that matches none of the sixteen colours gives -1, which no expectation
    // here accepts.
    int ColourAt(uint32_t x, uint32_t y) {
        const uint8_t* dot = &rgb[(static_cast<size_t>(y) * TextDotsWide + x) * 3];
        for (uint8_t c = 0; c < 16; ++c) {
            uint8_t p[3];
            TextColourRgb(c, p);
            if (p[0] == dot[0] && p[1] == dot[1] && p[2] == dot[2]) return c;
        }
        return -1;
    }
};

// Machine time at the start of a 70 Hz frame.
uint64_t FrameTime(uint64_t frame) { return (frame * PitHz + 69) / 70; }

TEST_F(TextScreen, CellDotsComeFromTheFontWithABlankNinthColumn) {
    // The high byte is the attribute: low four bits 14 for the character, the next three 1 for the
    // background. Row 2, column 3 puts the cell's top left dot at (27, 32).
    TextConsole.cells[2][3] = 0x1E00 | 'A';  // yellow on blue
    TextScreenToRgb(0, rgb.data());
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Bit 7 of a font row is its leftmost dot.
            const bool on = (Font8x16['A'][y] >> (7 - x)) & 1;
            ASSERT_EQ(ColourAt(3 * 9 + x, 2 * 16 + y), on ? 14 : 1) << x << "," << y;
        }
        ASSERT_EQ(ColourAt(3 * 9 + 8, 2 * 16 + y), 1);
    }
    EXPECT_EQ(ColourAt(0, 0), 0);  // a cleared cell: light grey blank on black
}

// The nine dots sit in the low nine bits, leftmost in bit 8. Code 0xDF with font bits 0x81 shifts
// to 0x102, and the repeated eighth dot makes it 0x103.
struct NinthDotCase {
    const char* name;
    uint8_t code;
    uint8_t fontBits;
    uint16_t dots;
};
class NinthDot : public ::testing::TestWithParam<NinthDotCase> {};

TEST_P(NinthDot, RepeatsTheEighthOnlyForLineDrawingCodes) {
    EXPECT_EQ(CellDotRow(GetParam().code, GetParam().fontBits), GetParam().dots);
}

INSTANTIATE_TEST_SUITE_P(Cases, NinthDot,
                         ::testing::Values(NinthDotCase{"FirstLineDrawingCode", 0xC0, 0x01, 0x003},
                                           NinthDotCase{"LineDrawingSolid", 0xC4, 0xFF, 0x1FF},
                                           NinthDotCase{"LastLineDrawingCode", 0xDF, 0x81, 0x103},
                                           NinthDotCase{"JustBelowTheLineDrawingCodes", 0xBF, 0xFF, 0x1FE},
                                           NinthDotCase{"JustAboveTheLineDrawingCodes", 0xE0, 0x01, 0x002},
                                           NinthDotCase{"Letter", 'A', 0xFF, 0x1FE},
                                           NinthDotCase{"LineDrawingEighthDotOff", 0xC0, 0xFE, 0x1FC}),
                         RowName());

struct PaletteCase {
    const char* name;
    uint8_t colour;
    uint32_t rgb;
};
class TextPalette : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(TextPalette, StandardColours) {
    uint8_t p[3];
    TextColourRgb(GetParam().colour, p);
    // Packed as 0xRRGGBB to match the table.
    EXPECT_EQ(static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]), GetParam().rgb);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextPalette,
                         ::testing::Values(PaletteCase{"Black", 0, 0x000000}, PaletteCase{"Blue", 1, 0x0000AA},
                                           PaletteCase{"Red", 4, 0xAA0000}, PaletteCase{"Brown", 6, 0xAA5500},
                                           PaletteCase{"LightGrey", 7, 0xAAAAAA}, PaletteCase{"DarkGrey", 8, 0x555555},
                                           PaletteCase{"Yellow", 14, 0xFFFF55}, PaletteCase{"White", 15, 0xFFFFFF}),
                         RowName());

TEST_F(TextScreen, BlinkingCharactersShowSixteenFramesAndHideSixteen) {
    uint32_t x = 0, y = 0;  // a lit dot of the letter
    // Scans row by row for the first lit dot, since an unlit one would show the background in both
    // blink phases. The loop ends only because the glyph has a lit dot.
    while (!((Font8x16['H'][y] >> (7 - x)) & 1))
        if (++x == 8) x = 0, ++y;
    // Bit 7 of the attribute is the blink, so the background is 4, not 12.
    TextConsole.cells[0][0] = 0xC700 | 'H';  // blinking light grey on red
    EXPECT_EQ(DotColour(FrameTime(0), x, y), 7);
    // FrameTime rounds up, so one tick less still belongs to frame 15.
    EXPECT_EQ(DotColour(FrameTime(16) - 1, x, y), 7);
    EXPECT_EQ(DotColour(FrameTime(16), x, y), 4);
    EXPECT_EQ(DotColour(FrameTime(32) - 1, x, y), 4);
    EXPECT_EQ(DotColour(FrameTime(32), x, y), 7);
    TextConsole.cells[0][0] = 0x4700 | 'H';  // the same without blink stays
    EXPECT_EQ(DotColour(FrameTime(16), x, y), 7);
}

std::string Printed(bool colours) {
    std::FILE* file = std::tmpfile();
    PrintTextScreen(file, TextConsole.cells, TextConsole.rowsWritten, colours);
    // After printing, the file position is the number of bytes written; it must be read before the
    // rewind.
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    return text;
}

TEST_F(TextScreen, TerminalPrintHasTheWrittenRowsPlainOrInColour) {
    SetTextForeground(1);
    // The plain print drops the trailing blanks but keeps the leading ones.
    WriteTextLine("  hi  ");
    WriteTextLine("");
    SetTextBackground(4);
    // 135 is 128 for blink plus colour 7.
    SetTextForeground(135);
    WriteTextLine("go");
    EXPECT_EQ(Printed(false), "  hi\n\ngo\n");  // the empty second row lies between
    const std::string ansi = Printed(true);
    // The escape sequence takes 10 characters and the text 3. Terminals number colours
    // differently: blue is 1 here but 4 in the code 34.
    EXPECT_EQ(ansi.substr(0, 13), "\x1b[0;34;40m  h");        // blue on black
    EXPECT_NE(ansi.find("\x1b[0;37;41;5mgo\x1b[0;37;40m"), std::string::npos);  // blinking grey on red, then the blank
    EXPECT_EQ(std::count(ansi.begin(), ansi.end(), '\n'), 3);
}

uint32_t PngWord(const std::string& png, size_t at) {
    // Each byte is made unsigned first, or one above 0x7F would sign-extend over the higher bytes.
    // 720 is stored as 00 00 02 D0.
    return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                 static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
}

// The text screen as the run pictures it: drawn from the display, then written.
bool WriteTextPng(const std::string& path, uint64_t time, uint32_t scale) {
    static DisplayCopy display;
    CopyDisplay(display);
    // The size depends on the copied mode, so the copy comes first and the buffer after.
    const ScaledSize size = DisplayPictureSize(display.mode, scale);
    std::vector<uint8_t> rgb(static_cast<size_t>(size.width) * size.height * 3);
    DrawDisplay(display, time, scale, PixelFormat::Rgb24, rgb.data(), static_cast<size_t>(size.width) * 3);
    std::string error;
    return WritePng(path, rgb.data(), size.width, size.height, error);
}

TEST_F(TextScreen, PicturesAre720x400OrTheGraphicsModesFourThirdsSize) {
    const ScratchDirectory scratch;
    const std::string& dir = scratch.path;
    ASSERT_TRUE(WriteTextPng(dir + "/a.png", 0, 1));
    ASSERT_TRUE(WriteTextPng(dir + "/b.png", 0, 3));
    const std::string a = ReadWholeFile(dir + "/a.png");
    const std::string b = ReadWholeFile(dir + "/b.png");
    ASSERT_GT(b.size(), 24u);
    // The width follows the 8-byte signature and the header chunk's length and type, 4 bytes each;
    // the height is at 20.
    EXPECT_EQ(PngWord(a, 16), 720u);
    EXPECT_EQ(PngWord(a, 20), 400u);
    // At scale 3 the picture is three times 320x240, not three times 720x400.
    EXPECT_EQ(PngWord(b, 16), 960u);
    EXPECT_EQ(PngWord(b, 20), 720u);
}
}  // namespace
