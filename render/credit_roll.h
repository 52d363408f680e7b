// The credit roll: every frame of the graphics show. Lines come by threes,
// zoom into the top, middle and bottom slot, then the group holds, recedes
// and rushes past the viewer.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t HistoryChars = 20;

struct LandedLine {
    uint8_t length;
    char chars[HistoryChars];
};

struct LineHistoryState {
    LandedLine previousLine;   // the line that landed last
    int16_t previousX;
    LandedLine earlierLine;    // the line before that
    int16_t earlierX;
};

extern uint8_t& GroupPhase;              // lines of the current group that have landed
extern LineHistoryState& LineHistory;

constexpr uint32_t HoldFrames = 101;
constexpr uint32_t RushFrames = 51;

void ProjectRows(int16_t slotOffset, uint8_t z);
void DrawTextLine(std::string_view text, int16_t startX, uint8_t z);
// Brings one line in; returns early, at the end of a frame, while a key waits.
void ShowLine(std::string_view text);
