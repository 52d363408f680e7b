// The closing screen of 21 coloured lines, the light show on the lock lights
// until Shift is held, and the ending.
#include "show/closing.h"

#include <array>
#include <cstdint>

#include "keyboard/key_flags.h"
#include "machine/machine.h"
#include "music/pattern_player.h"

namespace {
using ClosingLine = std::array<char, ClosingWidth>;

constexpr ClosingLine EmptyLine() {
    ClosingLine line{};
    for (char& ch : line) ch = ' ';
    return line;
}

constexpr ClosingLine DashLine() {
    ClosingLine line = EmptyLine();
    for (unsigned i = 5; i < ClosingWidth - 5; ++i) line[i] = '-';
    return line;
}

// The odd space, when there is one, goes in front of the text.
constexpr ClosingLine CentredLine(std::string_view text) {
    ClosingLine line = EmptyLine();
    const unsigned front = (ClosingWidth - static_cast<unsigned>(text.size()) + 1) / 2;
    for (unsigned i = 0; i < text.size(); ++i) line[front + i] = text[i];
    return line;
}

constexpr ClosingLine Dashes = DashLine();
constexpr ClosingLine Empty = EmptyLine();
constexpr ClosingLine MailTo = CentredLine("Mail To");
constexpr ClosingLine Address1 = CentredLine(ContactAddress1);
constexpr ClosingLine Address2 = CentredLine(ContactAddress2);
constexpr ClosingLine Best = CentredLine("WE ARE THE BEST!");
constexpr ClosingLine Yes = CentredLine("YES!");
constexpr ClosingLine PressShift = CentredLine("PRESS  SHIFT");

// The text colours; 135 is colour 7 with the blink bit, and a background of 15 shows as 7.
constexpr uint8_t Black = 0;
constexpr uint8_t Blue = 1;
constexpr uint8_t Green = 2;
constexpr uint8_t Red = 4;
constexpr uint8_t LightGrey = 7;
constexpr uint8_t BlinkingGrey = 135;
constexpr uint8_t White = 15;

void Write(const ClosingLine& line) { WriteTextLine(std::string_view(line.data(), line.size())); }

void WriteClosingScreen() {
    // The first two calls set the whole attribute, whatever the console had before.
    SetTextForeground(Blue);
    SetTextBackground(Black);
    Write(Dashes);
    Write(Empty);
    Write(Empty);
    SetTextBackground(White);
    SetTextForeground(Blue);
    Write(Empty);
    Write(MailTo);
    Write(Address1);
    Write(Address2);
    Write(Empty);
    SetTextBackground(Blue);
    SetTextForeground(Green);
    Write(Empty);
    Write(Best);
    Write(Empty);
    Write(Yes);
    Write(Empty);
    SetTextBackground(Red);
    Write(Empty);
    SetTextForeground(BlinkingGrey);
    Write(Empty);
    Write(PressShift);
    SetTextForeground(Blue);
    Write(Empty);
    Write(Empty);
    SetTextBackground(Black);
    Write(Empty);
    Write(Empty);
    Write(Dashes);
}

struct LightStep {
    uint8_t lock;
    bool on;
};
constexpr LightStep LightCycle[6] = {
    {NumLockState, true},  {NumLockState, false},    {CapsLockState, true},
    {CapsLockState, false}, {ScrollLockState, true}, {ScrollLockState, false},
};
constexpr uint16_t StepMilliseconds = 70;

// Shift is asked about once a cycle, after the last step, so a short press between two asks is missed.
void RunLightShow() {
    do {
        for (const LightStep& step : LightCycle) {
            SetKeyFlag(step.lock, step.on);
            WaitMilliseconds(StepMilliseconds);
            FlushKeyboard();  // the light follows the lock state only now
        }
    } while (!KeyFlagDown(EitherShift));
}
}  // namespace

void RunClosing() {
    WriteClosingScreen();
    RunLightShow();
    StopPlayer();
    SetTextForeground(LightGrey);
    WriteTextLine(FinalLine);
    ExitProgram(0);
}
