// The services the show takes from the machine it runs on: display, text
// console, keyboard, delays, timer and interrupt controller, I/O ports, files,
// command line and exit. Everything the program knows of its machine is here;
// the emulated PC behind it lives in machine/pc/, the hosts in the other folders of machine/.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

// Set-up, called once by main before the show: reads the host options from the
// real command line and starts the host. Bad host options end the process.
void StartMachine(int argc, char** argv);

// Display (graphics): mode 13h, 320x200, one palette index per pixel.
constexpr uint32_t ScreenBytes = 64000;
void SetGraphicsMode();                                     // clears the image to index 0
void WritePalette(uint8_t first, const uint8_t* rgb, uint16_t count);  // count entries of r,g,b (0-63)
void CopyToScreen(const uint8_t* image);                    // 64,000 bytes become the visible image
const uint8_t* GlyphRows(uint8_t code);                     // 8 row bytes, top first, bit 7 leftmost; codes 0-127

// Text console: 80x25 cells of character and attribute.
void SetTextMode();                                         // clears, attribute 07h, cursor top left
void SetTextForeground(uint8_t colour);                     // low nibble; bits 4-7 set give blink
void SetTextBackground(uint8_t colour);                     // low three bits
void WriteTextLine(std::string_view text);                  // wraps after column 80, then a new row

// Keyboard.
bool KeyWaiting();                                          // consumes nothing
void TakeKey();                                             // one keystroke (half of an extended key)
std::atomic<uint16_t>& KeyFlags();                          // the firmware's shift-and-lock word
void DiscardTypeahead();                                    // empties the queue; lights follow KeyFlags bits 4-6
void WaitMilliseconds(uint16_t n);                          // busy delay, the processor is not yielded

// Timer and interrupts.
uint8_t ReadTimerByte();                                    // one read of port 40h
using TickHandler = void (*)();
using TickVector = uint32_t;                                // an interrupt vector, segment:offset
TickVector HookTimerTick(TickHandler handler);              // returns the vector installed before
void UnhookTimerTick();                                     // puts the remembered vector back
void ChainTickVector(TickVector vector);                    // calls a vector the way a tick does
void WaitForInterrupt();                                    // halts until the next interrupt has run

// I/O ports (timer 40h/43h, interrupt controller 20h, FM chip 388h/389h).
void PortWrite(uint16_t port, uint8_t value);
uint8_t PortRead(uint16_t port);

// Memory: the machine's free memory above the program.
bool AllocateMemory(uint32_t bytes);                        // false when not enough is left

// Files in the current directory, read only.
struct FileHandle {
    int slot = -1;
};
uint8_t OpenForReading(std::string_view name, FileHandle& file);  // 0, or the error code (2: not found)
void ReadBytes(FileHandle file, uint8_t* destination, uint16_t count);  // a short read is not reported
int32_t FileLength(FileHandle file);
void CloseFile(FileHandle file);

// Command line and exit.
uint8_t ArgumentCount();                                    // words of the command tail, split at codes <= 32
void PrintMessage(std::string_view line);                   // one line on the operating system's console
[[noreturn]] void ExitProgram(uint8_t code);                // the display mode does not change

// Regression traces: each byte the random source samples, with its offset.
void TraceRandomSample(uint16_t offset, uint8_t value);
// Each step of a frame that the machine does not see itself: "stars", "lines", "smear".
void TraceFrameStep(std::string_view step);
