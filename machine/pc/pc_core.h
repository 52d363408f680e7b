// The emulated PC behind the machine services: its state and the operations
// that the hosts use to drive it (the clock, the timer tick, input, output).
// The program never includes this header; hosts and tests do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/pc/key_bits.h"
#include "machine/platform/input_file.h"

// Timing: the machine's clock counts input cycles of the interval timer.
constexpr uint64_t PitHz = 1193182;
// Mode 13h and the text mode refresh at about 70 Hz.
constexpr uint32_t ModeRefreshHz = 70;
constexpr uint32_t TextColumns = 80;
constexpr uint32_t TextRows = 25;

enum class DisplayMode : uint8_t { Text, Graphics };

struct VgaState {
    DisplayMode mode = DisplayMode::Text;
    uint8_t image[ScreenBytes] = {};     // mode 13h display memory
    uint8_t palette[256 * 3] = {};       // 6-bit components, r,g,b per entry
    uint64_t framesPresented = 0;
};

struct TextConsoleState {
    uint16_t cells[TextRows][TextColumns] = {};  // character in the low byte, attribute in the high
    uint8_t attribute = 0x07;
    uint8_t row = 0;
    uint8_t column = 0;
    uint8_t rowsWritten = 0;                      // rows that a write has touched since the mode was set
};

struct TimerState {
    uint64_t clock = 0;                  // machine time in timer input cycles
    uint32_t divisor = 65536;            // channel 0
    uint64_t loadTime = 0;               // when channel 0 last started counting
    uint64_t phase = 0;                  // how far the count had run at loadTime
    uint64_t nextTick = 65536;
    uint8_t lowLatch = 0;
    bool expectHighByte = false;
    bool readHighByte = false;           // the read flip-flop of channel 0
    bool inService = false;              // the interrupt controller waits for an end of interrupt
    bool interruptsEnabled = true;
    bool tickPending = false;            // a tick came while it could not be taken
    uint32_t firmwareTicks = 0;          // the firmware's tick counter
    uint64_t ticksTaken = 0;
};

struct KeyboardState {
    uint16_t queue[15] = {};             // scan code in the high byte, character in the low
    uint8_t head = 0;
    uint8_t count = 0;
    bool secondHalfWaiting = false;      // an extended key's scan code, after its 0 was taken
    uint8_t lights = 0;                  // ScrollLight, NumLight, CapsLight
    uint16_t flagsNoted = 0;             // KeyFlags as the trace last told it
};

// The old system's answers to a failed open, as the program gets them.
enum class DosError : uint8_t {
    NoError = 0,
    FileNotFound = 2,
    PathNotFound = 3,      // a name with a folder in it: no plain file name here
    TooManyOpenFiles = 4,
    AccessDenied = 5,      // also a directory, a pipe or a device: no file to read
};

// One folder looked in for a file, and what was found there: the system's
// error of the open (0 when it opened), or the kind of entry that is no file to read.
struct FolderTried {
    std::string folder;                  // empty: the current folder
    int error = 0;
    EntryKind stood = EntryKind::Unknown;  // what the name was when the open succeeded on a non-file; Unknown otherwise
};

struct DosState {
    std::string commandTail;
    uint32_t freeMemory = 512 * 1024;
    std::string appendFolder;            // searched after the current folder, as the old system's APPEND did; empty: none
    bool appendedOnly = false;           // the appended folder alone: the current one is never looked in
    std::string failedOpen;              // the last name that could not be opened, for the host to tell
    DosError failedOpenCode = DosError::NoError;
    std::vector<FolderTried> failedTries;  // the folders looked in for it, in order
    // Told of every file opened, with the folder it came from (empty: the current one).
    void (*opened)(std::string_view name, const std::string& folder) = nullptr;
};

extern VgaState Vga;
extern TextConsoleState TextConsole;
extern TimerState Timer;
extern KeyboardState Keyboard;
extern DosState Dos;

// Puts every part of the machine into its power-on state.
void ResetMachine(uint16_t timerPhase, uint32_t memoryBytes, std::string_view commandTail);

// Clock and interrupts.
uint64_t MachineClock();
uint64_t NextTickTime();
void RunDueTicks();                      // runs every tick due by now, when interrupts allow
void AdvanceClockTo(uint64_t time);      // runs the ticks on the way, each at its own time
void ServicePoint();                     // the machine has control: forced ticks, due ticks
void ForceTickAtServiceCall(uint64_t n); // tests: an extra tick at the n-th service call from now
uint64_t ServiceCallsMade();

// The name of a file of the current directory as the old file system found
// it, regardless of case; the name itself when there is none.
std::string FindFileIgnoringCase(const std::string& name);
// The same in another folder.
std::string FindFileIgnoringCaseIn(const std::string& folder, const std::string& name);
// Whether the folder has a readable regular file of that name, in any case: one the machine would open.
bool HoldsReadableFile(const std::string& folder, const std::string& name);

// Inside the core: the timer and interrupt controller ports, the vector table.
void TimerPortWrite(uint16_t port, uint8_t value);
void InterruptControllerWrite(uint8_t value);
void ResetTickVectors();
void CloseAllFiles();

// Input.
bool PushKeystroke(uint8_t scanCode, uint8_t character);  // false when the queue is full
void SetKeyFlagBit(uint8_t bit, bool on);                  // the keyboard's own side of KeyFlags; any thread
void NoteKeyFlags();                                       // program's thread: traces KeyFlags when it changed
uint8_t KeyboardLights();                                  // LockLight bits, for hosts to show
void SetKeyboardLights(uint8_t lights);                    // the lights the machine was switched on with
void PressLockKey(uint8_t bit);                            // a lock key went down: the state flips, its light follows

uint32_t ImageCrc(const uint8_t* image);                   // crc32 of the 64,000 visible bytes

// Every port write, as the hosts and tracers see it.
void FmPortWrite(uint16_t port, uint8_t value, uint64_t time);
uint8_t FmPortRead(uint16_t port);

// What the machine tells the run it is part of, on the program's thread. The
// run sets them once; until then frames and waits only move the clock.
struct MachineHooks {
    void (*framePresented)();            // after each CopyToScreen
    void (*wait)(uint64_t cycles);       // a delay of the main flow
    void (*halt)();                      // until the next interrupt
    void (*displayModeChanged)();
    void (*exit)(uint8_t code);          // never returns
};
void SetMachineHooks(const MachineHooks& hooks);
extern MachineHooks Hooks;
[[noreturn]] void MachineExit(uint8_t code);  // through the hook, for the program and the machine alike
