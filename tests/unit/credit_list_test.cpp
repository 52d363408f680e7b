// The credit list: fifteen groups of three lines in their fixed order.
#include <gtest/gtest.h>

#include <array>

#include "show/credit_list.h"

namespace {
// Accepts one capital A-Z followed by lower-case a-z only; a lone capital passes, while an empty
// text, a space or a hyphen fails.
bool IsCapitalisedWord(std::string_view text) {
    if (text.empty() || text[0] < 'A' || text[0] > 'Z') return false;
    for (const char ch : text.substr(1))
        if (ch < 'a' || ch > 'z') return false;
    return true;
}

TEST(CreditList, TitleGroupsAndPausesComeInTheirPlaces) {
    const std::array<std::string_view, 3> title = {"KORVEL", "presents", "QUILMAR"};
    const std::array<std::string_view, 3> welcome = {"WELCOME", "TO", "KORVEL"};
    // The list's 45 lines run: title 0-2, pause 3-5, members 6-38, welcome 39-41, pause 42-44.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(CreditList[k], title[k]);
        EXPECT_EQ(CreditList[39 + k], welcome[k]);
        EXPECT_EQ(CreditList[3 + k], "");   // a pause with only the stars
        EXPECT_EQ(CreditList[42 + k], "");
    }
}

TEST(CreditList, ElevenMembersWithTheirNameLengths) {
    const std::array<size_t, 11> given = {6, 7, 9, 5, 4, 9, 6, 6, 4, 7, 6};
    const std::array<size_t, 11> family = {9, 8, 7, 7, 8, 7, 10, 9, 8, 8, 10};
    for (uint32_t m = 0; m < 11; ++m) {
        const uint32_t first = 6 + 3 * m;
        EXPECT_TRUE(IsCapitalisedWord(CreditList[first])) << CreditList[first];
        EXPECT_TRUE(IsCapitalisedWord(CreditList[first + 1])) << CreditList[first + 1];
        EXPECT_EQ(CreditList[first].size(), given[m]) << "member " << m + 1;
        EXPECT_EQ(CreditList[first + 1].size(), family[m]) << "member " << m + 1;
        EXPECT_EQ(CreditList[first + 2], "");
    }
    EXPECT_EQ(CreditList[36], CreditList[6]);  // the last member shares the first one's given name
}

TEST(CreditList, EveryLineFitsTheHistoryAndTheFont) {
    for (const std::string_view line : CreditList) {
        // The line history keeps twenty characters, so a longer line would land cut short.
        EXPECT_LE(line.size(), 20u);
        // Where char is signed, codes from 128 up are negative and fail the lower bound.
        for (const char ch : line) EXPECT_TRUE(ch >= 32 && ch < 127) << line;
    }
}
}  // namespace
