// The credit roll: the frames of a line and their steps, as the headless
// host records them, the early return on a waiting key, and a whole pass of
// the credit list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "machine/pc/pc_core.h"
#include "machine/outputs/trace_file.h"
#include "support/named_rows.h"
#include "render/heap.h"
#include "roll_state.h"
#include "support/scratch.h"
#include "show/credit_list.h"
#include "support/test_entries.h"

namespace {
using Rows = std::array<int16_t, 9>;

// The row table of a slot at a depth, worked out on its own.
Rows SlotRows(int slotOffset, int z) {
    Rows rows{};
    for (int i = 0; i <= 8; ++i) rows[i] = static_cast<int16_t>((i - slotOffset) * 64 / z + 100);
    return rows;
}

Rows CurrentRows() { return std::to_array(RowTable); }

struct RollFixture : ::testing::Test {
    ScratchDirectory scratch;
    std::string tracePath = scratch.path + "/trace.txt";
    void TearDown() override { TraceClose(); }
    void Start(HostOptions options = {}) {
        StartRoll(options);
        ASSERT_TRUE(TraceOpen(tracePath.c_str()));
    }
    // The frame steps of the trace so far: F a presented frame, S the stars
    // drawn and moved, L the lines drawn, M the smear.
    std::string Steps() {
        TraceClose();
        std::string steps;
        for (const std::string& line : TraceLines(tracePath, "")) {
            if (line.rfind("frame ", 0) == 0) steps += 'F';
            if (line == "step stars") steps += 'S';
            if (line == "step lines") steps += 'L';
            if (line == "step smear") steps += 'M';
        }
        return steps;
    }
    static std::string Repeat(const std::string& frame, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += frame;
        return s;
    }
};

const std::string ZoomFrame = "FSLM";   // present first, smear last
const std::string GroupFrame = "LMFS";  // smear, then present, then the stars

struct LineCase {
    const char* name;
    uint8_t phase;
    uint64_t zoomFrames, groupFrames;
    uint8_t phaseAfter;
};
class LineFrames : public RollFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineFrames, RunInTheirOrder) {
    Start();
    GroupPhase = GetParam().phase;
    SetHistory("presents", "KORVEL");
    ShowLine("QUILMAR");
    EXPECT_EQ(Vga.framesPresented, GetParam().zoomFrames + GetParam().groupFrames);
    EXPECT_EQ(Steps(), Repeat(ZoomFrame, GetParam().zoomFrames) + Repeat(GroupFrame, GetParam().groupFrames));
    EXPECT_EQ(GroupPhase, GetParam().phaseAfter);
    EXPECT_EQ(PreviousText(), "QUILMAR");
    EXPECT_EQ(LineHistory.previousX, -28);
    EXPECT_EQ(EarlierText(), "presents");
    EXPECT_EQ(LineHistory.earlierX, -32);
}

// A group's third line: 236 zoom frames, then 101 hold, 35 receding and 51 rushing frames.
INSTANTIATE_TEST_SUITE_P(Cases, LineFrames,
                         ::testing::Values(LineCase{"FirstOfAGroup", 0, 236, 0, 1},
                                           LineCase{"SecondOfAGroup", 1, 236, 0, 2},
                                           LineCase{"ThirdOfAGroup", 2, 236, 187, 0}),
                         RowName());

// A key that arrives in group frame k ends the call after that frame's stars;
// the row table left by the top line shows the depth the group had.
struct GroupKeyCase {
    const char* name;
    uint64_t groupFrame;
    int z;
};
class KeyInGroupFrame : public RollFixture, public ::testing::WithParamInterface<GroupKeyCase> {};

TEST_P(KeyInGroupFrame, EndsTheCallAfterTheStarsAndKeepsTheKey) {
    HostOptions options;
    options.keyAt = {236 + GetParam().groupFrame};
    Start(options);
    GroupPhase = 2;
    SetHistory("presents", "KORVEL");
    ShowLine("QUILMAR");
    EXPECT_EQ(Vga.framesPresented, 236 + GetParam().groupFrame);
    EXPECT_EQ(Steps(), Repeat(ZoomFrame, 236) + Repeat(GroupFrame, GetParam().groupFrame));
    EXPECT_EQ(CurrentRows(), SlotRows(16, GetParam().z));
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(Keyboard.count, 1);
    EXPECT_EQ(GroupPhase, 3);
    EXPECT_EQ(PreviousText(), "presents");
    EXPECT_EQ(EarlierText(), "KORVEL");
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyInGroupFrame,
                         ::testing::Values(GroupKeyCase{"FirstHoldFrame", 1, 15},
                                           GroupKeyCase{"LastHoldFrame", 101, 15},
                                           GroupKeyCase{"FirstRecedingFrame", 102, 16},
                                           GroupKeyCase{"LastRecedingFrame", 136, 50},
                                           GroupKeyCase{"FirstRushingFrame", 137, 51},
                                           GroupKeyCase{"LastRushingFrame", 187, 1}),
                         RowName());

TEST_F(RollFixture, KeyDuringTheZoomEndsTheCallAfterTheSmearAndEveryLaterCallAfterOneFrame) {
    HostOptions options;
    options.keyAt = {5};
    Start(options);
    GroupPhase = 1;
    SetHistory("KORVEL", "");
    ShowLine("presents");
    EXPECT_EQ(Vga.framesPresented, 5u);
    ShowLine("QUILMAR");
    ShowLine("");
    EXPECT_EQ(Vga.framesPresented, 7u);
    EXPECT_EQ(Steps(), Repeat(ZoomFrame, 7));
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(Keyboard.count, 1);
    EXPECT_EQ(GroupPhase, 1);
    EXPECT_EQ(PreviousText(), "KORVEL");
    EXPECT_EQ(EarlierText(), "");
}

// One zoom frame at depth 250 in each phase, against the same frame made step
// by step: the new line in the phase's slot, the landed lines at depth 15.
struct ZoomCase {
    const char* name;
    uint8_t phase;
    int16_t slot;
    const int16_t (*previousRows)[9];  // null: the table of the new line; absent when drawsPrevious is false
    bool drawsPrevious, drawsEarlier;
};
class ZoomFrameOfPhase : public RollFixture, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomFrameOfPhase, DrawsTheLandedLinesInTheirSlots) {
    const ZoomCase& c = GetParam();
    HostOptions options;
    options.keyAt = {1};
    Start(options);
    // Some frames first, so the stars and trails are under the lines.
    for (int i = 0; i < 40; ++i) {
        DrawStars();
        AdvanceStars();
        SmearPass();
    }
    GroupPhase = c.phase;
    SetHistory("presents", "KORVEL");
    const RollSnapshot before = RollSnapshot::Take();

    ShowLine("QUILMAR");
    EXPECT_EQ(std::memcmp(Vga.image, before.buffer.data(), ScreenBytes), 0);  // presented before drawing
    const std::vector<uint8_t> made(DepthBuffer, DepthBuffer + DepthBufferBytes);
    EXPECT_EQ(GroupPhase, c.phase);

    before.Restore();
    DrawStars();
    AdvanceStars();
    ProjectRows(c.slot, 250);
    DrawTextLine("QUILMAR", -28, 250);
    if (c.drawsPrevious) {
        if (c.previousRows != nullptr) std::memcpy(RowTable, *c.previousRows, sizeof RowTable);
        DrawTextLine("presents", -32, 15);
    }
    if (c.drawsEarlier) {
        std::memcpy(RowTable, TopRows, sizeof RowTable);
        DrawTextLine("KORVEL", -24, 15);
    }
    SmearPass();
    EXPECT_TRUE(made == std::vector<uint8_t>(DepthBuffer, DepthBuffer + DepthBufferBytes));
}

// Phase 3 comes only after an interrupted group: the new line goes to the top
// slot and the previous line is drawn with that same table.
INSTANTIATE_TEST_SUITE_P(Cases, ZoomFrameOfPhase,
                         ::testing::Values(ZoomCase{"Phase0NewLineAlone", 0, 16, nullptr, false, false},
                                           ZoomCase{"Phase1UnderThePrevious", 1, 4, &TopRows, true, false},
                                           ZoomCase{"Phase2UnderBoth", 2, -8, &MiddleRows, true, true},
                                           ZoomCase{"Phase3AfterAnInterruptedGroup", 3, 16, nullptr, true, true}),
                         RowName());

TEST_F(RollFixture, APassOfTheListEndsAtPhaseZeroWithItsLastTwoLines) {
    Start();
    TraceClose();  // the pass is long; its steps are checked above
    SetHistory("stale", "older");
    uint64_t frames = 0;
    for (uint32_t k = 0; k < CreditLines; ++k) {
        ShowLine(CreditList[k]);
        const uint64_t expected = k % 3 == 2 ? 423 : 236;
        ASSERT_EQ(Vga.framesPresented - frames, expected) << "line " << k + 1;
        frames = Vga.framesPresented;
        ASSERT_EQ(GroupPhase, (k + 1) % 3) << "line " << k + 1;
        ASSERT_EQ(PreviousText(), CreditList[k]);
        if (k > 0) {
            ASSERT_EQ(EarlierText(), CreditList[k - 1]);
        }
    }
    EXPECT_EQ(Vga.framesPresented, 13425u);
    EXPECT_EQ(GroupPhase, 0);
    EXPECT_EQ(PreviousText(), CreditList[44]);
    EXPECT_EQ(LineHistory.previousX, 0);
    EXPECT_EQ(EarlierText(), CreditList[43]);
    EXPECT_EQ(LineHistory.earlierX, 0);
}

TEST_F(RollFixture, ALongLineLandsWithItsFirstTwentyCharactersAndItsFullStart) {
    Start();
    ShowLine("ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(PreviousText(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(LineHistory.previousX, -100);
    ShowLine("");
    EXPECT_EQ(PreviousText(), "");
    EXPECT_EQ(LineHistory.previousX, 0);
    EXPECT_EQ(EarlierText(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(LineHistory.earlierX, -100);
    EXPECT_EQ(Vga.framesPresented, 472u);
}

TEST_F(RollFixture, SameInputsGiveTheSameFrames) {
    std::string traces[2];
    std::vector<uint8_t> images[2];
    for (int run = 0; run < 2; ++run) {
        HostOptions options;
        options.timerSeed = 4321;
        Start(options);
        for (uint32_t k = 0; k < 6; ++k) ShowLine(CreditList[k]);
        TraceClose();
        traces[run] = ReadWholeFile(tracePath);
        images[run].assign(Vga.image, Vga.image + ScreenBytes);
    }
    EXPECT_EQ(TraceLines(tracePath, "frame").size(), 2u * 895);
    EXPECT_TRUE(traces[0] == traces[1]);  // every frame's checksum and every random draw
    EXPECT_TRUE(images[0] == images[1]);
}

struct ProjectCase {
    const char* name;
    int16_t slot;
    uint8_t z;
    Rows rows;
};
class Project : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(Project, GivesTheRowsOfTheSlot) {
    ProjectRows(GetParam().slot, GetParam().z);
    EXPECT_EQ(CurrentRows(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Project,
    ::testing::Values(ProjectCase{"TopSlotLanded", 16, 15, {32, 36, 41, 45, 49, 54, 58, 62, 66}},
                      ProjectCase{"MiddleSlotLanded", 4, 15, {83, 88, 92, 96, 100, 104, 108, 112, 117}},
                      ProjectCase{"BottomSlotLanded", -8, 15, {134, 138, 142, 146, 151, 155, 159, 164, 168}},
                      ProjectCase{"TopSlotAtDepth10", 16, 10, {-2, 4, 11, 17, 24, 30, 36, 43, 49}},
                      ProjectCase{"BottomSlotAtDepth10", -8, 10, {151, 157, 164, 170, 176, 183, 189, 196, 202}},
                      ProjectCase{"TopSlotAtDepth1", 16, 1, {-924, -860, -796, -732, -668, -604, -540, -476, -412}}),
    RowName());

TEST(TextLine, IsCentredAndItsGlyphsTouch) {
    DepthBuffer = HeapStart();
    std::memset(DepthBuffer, 255, DepthBufferBytes);
    ProjectRows(4, 15);  // the middle slot, rows 83-117
    DrawTextLine("", 0, 15);
    EXPECT_EQ(std::count(DepthBuffer, DepthBuffer + DepthBufferBytes, 255), 65536);
    // Eight underscores from world column -32: one bar over the last glyph row.
    DrawTextLine("________", -32, 15);
    for (int column = 0; column < 320; ++column)
        EXPECT_EQ(DepthBuffer[115 * 320 + column], column >= 24 && column <= 296 ? 15 : 255) << column;
}
}  // namespace
