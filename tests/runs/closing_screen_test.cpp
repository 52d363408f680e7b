// The closing screen as it stands after the program has ended: every cell and
// attribute of the text display, the terminal print and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/pc/pc_core.h"
#include "support/launcher.h"
#include "show/closing.h"

namespace {
// Works out what the text screen should hold from a table of rows and compares it with what a real
// run leaves behind. LineText turns a table row into characters, ExpectedScreen adds the
// attributes and the last line, and ScreenFromMemory brings a raw memory dump into the same Cells
// form, so both sides compare row by row. The first test checks the table alone; the others run
// the program in a scratch folder that SetUp has given the song file.
enum class Kind { Dash, Empty, Centred };
// Negative, so it cannot be mistaken for a stated count of spaces.
constexpr int Rule = -1;  // spaces in front as the centring rule gives them

struct LayoutLine {
    Kind kind;
    std::string_view text;
    int front;  // spaces in front of a centred text
    uint8_t foreground;
    uint8_t background;
    bool blink;
};

// How the screen looks, row by row: blue 1, green 2, red 4, light grey 7.
const LayoutLine Layout[21] = {
    {Kind::Dash, "", 0, 1, 0, false},
    {Kind::Empty, "", 0, 1, 0, false},
    {Kind::Empty, "", 0, 1, 0, false},
    {Kind::Empty, "", 0, 1, 7, false},
    {Kind::Centred, "Mail To", 36, 1, 7, false},
    {Kind::Centred, ContactAddress1, Rule, 1, 7, false},
    {Kind::Centred, ContactAddress2, Rule, 1, 7, false},
    {Kind::Empty, "", 0, 1, 7, false},
    {Kind::Empty, "", 0, 2, 1, false},
    {Kind::Centred, "WE ARE THE BEST!", 32, 2, 1, false},
    {Kind::Empty, "", 0, 2, 1, false},
    {Kind::Centred, "YES!", 38, 2, 1, false},
    {Kind::Empty, "", 0, 2, 1, false},
    {Kind::Empty, "", 0, 2, 4, false},
    {Kind::Empty, "", 0, 7, 4, true},
    {Kind::Centred, "PRESS  SHIFT", 34, 7, 4, true},
    {Kind::Empty, "", 0, 1, 4, false},
    {Kind::Empty, "", 0, 1, 4, false},
    {Kind::Empty, "", 0, 1, 0, false},
    {Kind::Empty, "", 0, 1, 0, false},
    {Kind::Dash, "", 0, 1, 0, false},
};

// Gives 79 characters for each kind of row; a dash row is 5 + 69 + 5.
std::string LineText(const LayoutLine& line) {
    switch (line.kind) {
        case Kind::Dash: return std::string(5, ' ') + std::string(69, '-') + std::string(5, ' ');
        case Kind::Empty: return std::string(79, ' ');
        case Kind::Centred: {
            const int n = static_cast<int>(line.text.size());
            // An odd space left over goes in front: 16 characters leave 63, so 31 + 1 = 32 in
            // front and 31 behind.
            const int front = line.front == Rule ? (79 - n) / 2 + (79 - n) % 2 : line.front;
            // The text and its front must fit in 79 columns: a negative remainder cast to size_t
            // would ask for an enormous string.
            return std::string(static_cast<size_t>(front), ' ') + std::string(line.text) +
                   std::string(static_cast<size_t>(79 - n - front), ' ');
        }
    }
    // Reached only by a value outside the enum, as each case above returns.
    return {};
}

// The 25 rows of the screen as character and attribute per cell.
struct Cells {
    std::string text[TextRows];
    std::vector<uint8_t> attributes[TextRows];
};

// Starts from a cleared screen and lays the rows over it, so the rows below the last line stay
// blank in light grey on black.
Cells ExpectedScreen() {
    Cells screen;
    for (uint32_t row = 0; row < TextRows; ++row) {
        screen.text[row] = std::string(80, ' ');
        screen.attributes[row] = std::vector<uint8_t>(80, 0x07);
    }
    // The bound must match the length of Layout; row 21 is filled separately below.
    for (uint32_t row = 0; row < 21; ++row) {
        const LayoutLine& line = Layout[row];
        screen.text[row] = LineText(line) + " ";  // the 80th column keeps the cleared blank
        // Stops at 79, so the last column keeps 0x07 even beside a coloured row. Blink is bit 7
        // and the background starts at bit 4: the PRESS  SHIFT row gives 0x80 | 0x40 | 7 = 0xC7.
        for (uint32_t column = 0; column < 79; ++column)
            screen.attributes[row][column] =
                static_cast<uint8_t>((line.blink ? 0x80 : 0) | line.background << 4 | line.foreground);
    }
    // Replaces the whole row, so FinalLine has to bring its own padding to the full 80 columns.
    screen.text[21] = std::string(FinalLine);  // light grey on black
    return screen;
}

// Does not check the length; the caller must first make sure that the dump is complete.
Cells ScreenFromMemory(const std::string& memory) {
    Cells screen;
    for (uint32_t row = 0; row < TextRows; ++row)
        for (uint32_t column = 0; column < TextColumns; ++column) {
            // A cell is two bytes, the character first: row 1, column 0 starts at byte 160.
            const size_t at = (row * TextColumns + column) * 2;
            screen.text[row] += memory[at];
            screen.attributes[row].push_back(static_cast<uint8_t>(memory[at + 1]));
        }
    return screen;
}

struct ClosingScreen : ::testing::Test {
    // Declared before dir, which is initialised from its path.
    ScratchDirectory scratch;
    std::string dir = scratch.path;
    void SetUp() override { CopyFile(SONG_FILE, dir + "/TARVOLE.MIV"); }
};

TEST(ClosingLayout, CentredTextsHaveTheirStatedSpaces) {
    for (const LayoutLine& line : Layout) ASSERT_EQ(LineText(line).size(), 79u) << line.text;
    // The last letter stands at index 32 + 16 - 1 = 47.
    EXPECT_EQ(LineText(Layout[9]).find_last_not_of(' '), 79u - 31 - 1);  // 32 in front, 31 behind
    EXPECT_EQ(LineText(Layout[15]).substr(34, 12), "PRESS  SHIFT");
}

TEST_F(ClosingScreen, EveryCellAndAttributeAfterTheEnd) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--key-at", "1", "--shift-at", "0", "--text-memory", "screen.bin"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string memory = ReadWholeFile(dir + "/screen.bin");
    // 80 columns by 25 rows by 2 bytes. Stopping here keeps ScreenFromMemory from reading past the
    // end.
    ASSERT_EQ(memory.size(), 4000u);
    const Cells got = ScreenFromMemory(memory);
    const Cells want = ExpectedScreen();
    for (uint32_t row = 0; row < TextRows; ++row) {
        EXPECT_EQ(got.text[row], want.text[row]) << "row " << row + 1;
        EXPECT_EQ(got.attributes[row], want.attributes[row]) << "row " << row + 1;
    }
}

TEST_F(ClosingScreen, TheWholeShowEndsWithExitCodeZeroAndItsScreenOnTheTerminal) {
    const ProgramRun run = RunProgram(INTRO_BINARY, {"--key-at", "300", "--shift-at", "10", "--trace", "t.txt"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto modes = TraceLines(dir + "/t.txt", "mode");
    ASSERT_FALSE(modes.empty());
    EXPECT_NE(modes.back().find(" text"), std::string::npos);
    // Not a terminal here: plain rows without their trailing blanks, the 22 rows written.
    const Cells want = ExpectedScreen();
    std::string expected;
    for (uint32_t row = 0; row < 22; ++row) {
        // A blank row has no such position and becomes an empty line, not a missing one.
        const size_t end = want.text[row].find_last_not_of(' ');
        expected += (end == std::string::npos ? "" : want.text[row].substr(0, end + 1)) + "\n";
    }
    EXPECT_EQ(run.out, expected);
}

TEST_F(ClosingScreen, ASnapshotOfTheEndIsTheTextScreenAsAVgaShowsIt) {
    const ProgramRun run =
        RunProgram(INTRO_BINARY, {"--key-at", "1", "--shift-at", "0", "--snapshot", "last=end.png"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string png = ReadWholeFile(dir + "/end.png");
    ASSERT_GT(png.size(), 24u);
    // A PNG holds its width at byte 16 and its height at byte 20, high byte first: 0x02d0 and
    // 0x0190. The length is passed because the literal contains zero bytes.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\xd0\0\0\x01\x90", 8));  // 720 x 400
}
}  // namespace
