#include "render/credit_roll.h"

#include <cstring>

#include "machine/machine.h"
#include "render/depth_buffer.h"
#include "render/glyph.h"
#include "render/star_field.h"

namespace {
constexpr int16_t TopSlot = 16;
constexpr int16_t MiddleSlot = 4;
constexpr int16_t BottomSlot = -8;
constexpr uint8_t FarthestDepth = 250;   // where a line starts its zoom
constexpr uint8_t LandedDepth = 15;
constexpr uint8_t RecededDepth = 50;
constexpr uint32_t MaxLineChars = 127;

std::string_view TextOf(const LandedLine& line) { return {line.chars, line.length}; }

void CopyRows(const int16_t (&rows)[9]) { std::memcpy(RowTable, rows, sizeof RowTable); }

int16_t SlotFor(uint8_t phase) {
    if (phase == 1) return MiddleSlot;
    if (phase == 2) return BottomSlot;
    return TopSlot;  // a group's first line, and a phase of 3 left by an interrupted group
}

void MoveStars() {
    TraceFrameStep("stars");
    DrawStars();
    AdvanceStars();
}

void Smear() {
    TraceFrameStep("smear");
    SmearPass();
}

// A zoom-in frame presents what the last frame left, then draws over it.
void ZoomFrame(std::string_view text, int16_t startX, uint8_t z) {
    PresentFrame();
    MoveStars();
    TraceFrameStep("lines");
    ProjectRows(SlotFor(GroupPhase), z);
    DrawTextLine(text, startX, z);
    if (GroupPhase >= 1) {
        if (GroupPhase == 1) CopyRows(TopRows);
        if (GroupPhase == 2) CopyRows(MiddleRows);
        // A phase of 3 keeps the table just made for the new line.
        DrawTextLine(TextOf(LineHistory.previousLine), LineHistory.previousX, LandedDepth);
    }
    if (GroupPhase >= 2) {
        CopyRows(TopRows);
        DrawTextLine(TextOf(LineHistory.earlierLine), LineHistory.earlierX, LandedDepth);
    }
    Smear();
}

// Hold, recession and rush frames draw all three lines at one depth, smear
// and present them at once, and move the stars last.
void GroupFrame(std::string_view text, int16_t startX, uint8_t z) {
    TraceFrameStep("lines");
    ProjectRows(BottomSlot, z);
    DrawTextLine(text, startX, z);
    ProjectRows(MiddleSlot, z);
    DrawTextLine(TextOf(LineHistory.previousLine), LineHistory.previousX, z);
    ProjectRows(TopSlot, z);
    DrawTextLine(TextOf(LineHistory.earlierLine), LineHistory.earlierX, z);
    Smear();
    PresentFrame();
    MoveStars();
}
}  // namespace

void ProjectRows(int16_t slotOffset, uint8_t z) {
    for (int32_t i = 0; i <= 8; ++i) RowTable[i] = static_cast<int16_t>((i - slotOffset) * 64 / z + 100);
}

void DrawTextLine(std::string_view text, int16_t startX, uint8_t z) {
    int16_t x = startX;
    for (const char ch : text) {
        DrawGlyph(static_cast<uint8_t>(ch), x, z);
        x = static_cast<int16_t>(x + 8);
    }
}

void ShowLine(std::string_view text) {
    char copy[MaxLineChars];
    const size_t n = text.size() < MaxLineChars ? text.size() : MaxLineChars;
    std::memcpy(copy, text.data(), n);
    const std::string_view line(copy, n);
    const int16_t startX = static_cast<int16_t>(-static_cast<int32_t>(n * 4));

    for (uint32_t z = FarthestDepth; z >= LandedDepth; --z) {
        ZoomFrame(line, startX, static_cast<uint8_t>(z));
        // The key stays waiting; the show takes it after the last line of the list.
        if (KeyWaiting()) return;
    }

    GroupPhase = static_cast<uint8_t>(GroupPhase + 1);
    if (GroupPhase == 3) {
        uint8_t z = LandedDepth;
        for (uint32_t count = 1;; ++count) {
            GroupFrame(line, startX, z);
            if (KeyWaiting()) return;
            // 101 frames at the landed depth, then one at each depth up to 50.
            if (count >= HoldFrames) {
                if (z == RecededDepth) break;
                ++z;
            }
        }
        // The rush: from just behind the receded depth to the nearest.
        for (uint32_t depth = RushFrames; depth >= 1; --depth) {
            GroupFrame(line, startX, static_cast<uint8_t>(depth));
            if (KeyWaiting()) return;
        }
        GroupPhase = 0;
    }

    LineHistory.earlierLine = LineHistory.previousLine;
    LineHistory.earlierX = LineHistory.previousX;
    LineHistory.previousLine.length = static_cast<uint8_t>(n < HistoryChars ? n : HistoryChars);
    std::memcpy(LineHistory.previousLine.chars, copy, LineHistory.previousLine.length);
    LineHistory.previousX = startX;
}
