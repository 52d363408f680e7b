// The text console's attribute rules and line writing.
#include <gtest/gtest.h>

#include <string>

#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "support/named_rows.h"

namespace {
enum class Call { Foreground, Background };
struct AttributeCase {
    const char* name;
    uint8_t before;
    Call call;
    uint8_t colour;
    uint8_t after;
};
class AttributeRules : public ::testing::TestWithParam<AttributeCase> {};

// The cases fix two rules. A foreground call keeps bits 4-6, takes the colour's low four bits, and
// sets blink if any higher colour bit is set, otherwise clears it: 10h on 47h gives 80h + 40h + 0
// = C0h. A background call replaces bits 4-6 with the colour's low three bits and keeps the rest:
// 15 on 01h gives 70h + 1 = 71h.
TEST_P(AttributeRules, ColourCallsChangeTheirPartOfTheAttribute) {
    StartHeadless(HostOptions{});
    SetTextMode();
    // Has to follow SetTextMode, which puts the attribute back to 07h and would undo the case's
    // start value.
    TextConsole.attribute = GetParam().before;
    if (GetParam().call == Call::Foreground)
        SetTextForeground(GetParam().colour);
    else
        SetTextBackground(GetParam().colour);
    EXPECT_EQ(TextConsole.attribute, GetParam().after);
}

// Attribute: bit 7 blink, bits 4-6 background, bits 0-3 foreground.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeRules,
    ::testing::Values(AttributeCase{"ForegroundBlinking7", 0x07, Call::Foreground, 135, 0x87},
                      AttributeCase{"ForegroundBlinkOffBackgroundKept", 0xC7, Call::Foreground, 1, 0x41},
                      AttributeCase{"ForegroundBit4GivesBlink", 0x47, Call::Foreground, 0x10, 0xC0},  // any of 4-7
                      AttributeCase{"ForegroundWhite", 0x00, Call::Foreground, 15, 0x0F},
                      AttributeCase{"ForegroundBlack", 0x70, Call::Foreground, 0, 0x70},
                      AttributeCase{"BackgroundTakesTheLowThreeBits", 0x01, Call::Background, 15, 0x71},
                      AttributeCase{"BackgroundBlinkAndForegroundKept", 0x87, Call::Background, 4, 0xC7},
                      AttributeCase{"BackgroundBlack", 0xF7, Call::Background, 0, 0x87},
                      AttributeCase{"Background8IsBlack", 0x12, Call::Background, 8, 0x02}),
    RowName());

std::string RowText(uint32_t row) {
    std::string text;
    // A cell holds the character in its low byte and the attribute in its high byte. The mask
    // drops the attribute, so colours need checks of their own.
    for (uint32_t column = 0; column < TextColumns; ++column) text += static_cast<char>(TextConsole.cells[row][column] & 0xFF);
    return text;
}

TEST(TextConsole, TextModeClearsAndPutsTheCursorTopLeft) {
    StartHeadless(HostOptions{});
    // Text, colour and cursor are all moved off their defaults first; on a fresh console the
    // checks could pass even if SetTextMode reset nothing.
    WriteTextLine("dirt");
    SetTextForeground(135);
    SetTextMode();
    for (const auto& row : TextConsole.cells)
        for (const uint16_t cell : row) ASSERT_EQ(cell, 0x0720);
    EXPECT_EQ(TextConsole.attribute, 0x07);
    EXPECT_EQ(TextConsole.row, 0);
    EXPECT_EQ(TextConsole.column, 0);
}

// A line of n characters moves the cursor down n / 80 + 1 rows, the division rounded down: 79
// gives 1, 80 and 85 give 2, and an empty line gives 1. The row checks below add these up: 1, 3,
// 5, 6.
TEST(TextConsole, LinesWrapAfterColumnEightyAndEndOnANewRow) {
    StartHeadless(HostOptions{});
    SetTextMode();
    SetTextForeground(14);
    WriteTextLine(std::string(79, 'a'));
    EXPECT_EQ(RowText(0), std::string(79, 'a') + " ");
    EXPECT_EQ(TextConsole.cells[0][79], 0x0720);  // the 80th column keeps the blank
    EXPECT_EQ(TextConsole.row, 1);
    WriteTextLine(std::string(80, 'b'));  // fills its row and leaves the next one empty
    EXPECT_EQ(RowText(1), std::string(80, 'b'));
    EXPECT_EQ(RowText(2), std::string(80, ' '));
    EXPECT_EQ(TextConsole.row, 3);
    WriteTextLine(std::string(85, 'c'));
    EXPECT_EQ(RowText(3), std::string(80, 'c'));
    EXPECT_EQ(RowText(4), std::string(5, 'c') + std::string(75, ' '));
    EXPECT_EQ(TextConsole.cells[4][4], 0x0E00 | 'c');
    EXPECT_EQ(TextConsole.row, 5);
    EXPECT_EQ(TextConsole.column, 0);
    WriteTextLine("");
    EXPECT_EQ(TextConsole.row, 6);
}
}  // namespace
