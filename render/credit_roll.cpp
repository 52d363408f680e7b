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
constexpr uint8_t LandedDepth = 15;

std::string_view TextOf(const LandedLine& line) { return {line.chars, line.length}; }

void CopyRows(const int16_t (&rows)[9]) { std::memcpy(RowTable, rows, sizeof RowTable); }

int16_t SlotFor(uint8_t phase) {
    if (phase == 1) return MiddleSlot;
    if (phase == 2) return BottomSlot;
    return TopSlot;  // a group's first line, and a phase of 3 left by an interrupted group
}

// Hold, recession and rush frames draw all three lines at one depth, smear
// first and move the stars last.
void GroupFrame(std::string_view text, int16_t startX, uint8_t z) {
    ProjectRows(BottomSlot, z);
    DrawTextLine(text, startX, z);
    ProjectRows(MiddleSlot, z);
    DrawTextLine(TextOf(LineHistory.previousLine), LineHistory.previousX, z);
    ProjectRows(TopSlot, z);
    DrawTextLine(TextOf(LineHistory.earlierLine), LineHistory.earlierX, z);
    SmearPass();
    PresentFrame();
    DrawStars();
    AdvanceStars();
}
}  // namespace

void ProjectRows(int16_t slotOffset, uint8_t z) {
    for (int32_t i = 0; i <= 8; ++i) RowTable[i] = static_cast<int16_t>((i - slotOffset) * 64 / z + 100);
}

void DrawTextLine(std::string_view text, int16_t startX, uint8_t z) {
    for (size_t j = 0; j < text.size(); ++j)
        DrawGlyph(static_cast<uint8_t>(text[j]), static_cast<int16_t>(startX + j * 8), z);
}

void ShowLine(std::string_view text) {
    char copy[127];
    const size_t n = text.size() < sizeof copy ? text.size() : sizeof copy;
    std::memcpy(copy, text.data(), n);
    const std::string_view line(copy, n);
    const int16_t startX = static_cast<int16_t>(-static_cast<int32_t>(n * 4));

    for (uint32_t z = 250; z >= 15; --z) {
        const uint8_t depth = static_cast<uint8_t>(z);
        PresentFrame();
        DrawStars();
        AdvanceStars();
        ProjectRows(SlotFor(GroupPhase), depth);
        DrawTextLine(line, startX, depth);
        if (GroupPhase >= 1) {
            if (GroupPhase == 1) CopyRows(TopRows);
            if (GroupPhase == 2) CopyRows(MiddleRows);
            DrawTextLine(TextOf(LineHistory.previousLine), LineHistory.previousX, LandedDepth);
        }
        if (GroupPhase >= 2) {
            CopyRows(TopRows);
            DrawTextLine(TextOf(LineHistory.earlierLine), LineHistory.earlierX, LandedDepth);
        }
        SmearPass();
        if (KeyWaiting()) return;
    }

    GroupPhase = static_cast<uint8_t>(GroupPhase + 1);
    if (GroupPhase == 3) {
        uint8_t z = LandedDepth;
        for (uint32_t count = 1;; ++count) {
            GroupFrame(line, startX, z);
            if (KeyWaiting()) return;
            if (count > 100) {
                if (z == 50) break;
                ++z;
            }
        }
        for (uint32_t rush = 51; rush >= 1; --rush) {
            GroupFrame(line, startX, static_cast<uint8_t>(rush));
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
