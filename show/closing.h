// The closing screen, the light show and the end of the program.
#pragma once

#include <string_view>

constexpr unsigned ClosingWidth = 79;   // every line of the closing screen
constexpr std::string_view ContactAddress1 = "KORVEL / QUILMAR, Postbox 3117";
constexpr std::string_view ContactAddress2 = "Fennmarsh Lane 8, 51-470 Tarvole, Quilmaria";
// Fills its whole 80-column row.
constexpr std::string_view FinalLine = "KORVEL by QUILMAR, 1992. Stars, code and tune made by us all. See you next time!";
static_assert(FinalLine.size() == 80);
static_assert(ContactAddress1.size() <= ClosingWidth && ContactAddress2.size() <= ClosingWidth);

// Prints the closing screen on the empty text screen, blinks the lock lights
// in turn until a Shift key is held, stops the tune, prints the final line and
// ends the program with exit code 0.
[[noreturn]] void RunClosing();
