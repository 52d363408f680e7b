// The state records of the emulated PC and its power-on reset.
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"

VgaState Vga;
TextConsoleState TextConsole;
TimerState Timer;
KeyboardState Keyboard;
DosState Dos;

namespace {
std::atomic<uint16_t> ShiftAndLockWord{0};
}

std::atomic<uint16_t>& KeyFlags() { return ShiftAndLockWord; }

void ResetMachine(uint16_t timerPhase, uint32_t memoryBytes, std::string_view commandTail) {
    Vga = VgaState{};
    TextConsole = TextConsoleState{};
    for (auto& row : TextConsole.cells)
        for (auto& cell : row) cell = 0x0720;
    Timer = TimerState{};
    // The firmware started channel 0 at some moment before the program: the
    // phase says how far its count had run when the machine's clock was 0.
    Timer.loadTime = 0;
    Timer.phase = timerPhase;
    Timer.nextTick = 65536 - timerPhase;
    Keyboard = KeyboardState{};
    ShiftAndLockWord.store(0);
    Dos = DosState{};
    Dos.commandTail = std::string(commandTail);
    Dos.freeMemory = memoryBytes;
    ResetFmChip();
    ResetTickVectors();
    CloseAllFiles();
}
