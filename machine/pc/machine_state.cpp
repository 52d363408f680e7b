// The state records of the emulated PC and its power-on reset.
#include "machine/pc/fm_chip.h"
#include "machine/pc/pc_core.h"

#include <cstdlib>

VgaState Vga;
TextConsoleState TextConsole;
TimerState Timer;
KeyboardState Keyboard;
DosState Dos;

namespace {
std::atomic<uint16_t> ShiftAndLockWord{0};

// Without a run: frames and waits only move the clock.
void NoFrameHook() {}
void WaitHook(uint64_t cycles) { AdvanceClockTo(MachineClock() + cycles); }
void HaltHook() { AdvanceClockTo(NextTickTime()); }
void ExitHook(uint8_t code) { std::exit(code); }
}  // namespace

MachineHooks Hooks = {NoFrameHook, WaitHook, HaltHook, NoFrameHook, ExitHook};

void SetMachineHooks(const MachineHooks& hooks) { Hooks = hooks; }

void MachineExit(uint8_t code) {
    Hooks.exit(code);
    std::abort();  // an exit hook returns only by mistake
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
