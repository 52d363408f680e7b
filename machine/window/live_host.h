// The live host: the machine in a real window with the real keyboard. The
// program keeps running on its own thread with the headless host's clock;
// this host paces that clock to real time, shows each frame, and feeds the
// keys in. The window lives on a thread of its own.
#pragma once

#include <cstdint>
#include <string>

#include "machine/run/host_options.h"

bool LiveHostActive();
void StartLiveHost(const HostOptions& options);   // ends the process (code 1) when there is no display
void LivePublishFrame();                          // after each presented frame
void LivePublishDisplay();                        // after a mode change or a text write
uint64_t LiveClockNow();                          // the machine time that real time has reached
void LivePaceTo(uint64_t machineTime);            // waits until real time reaches it; takes in keys
[[noreturn]] void LiveExit(uint8_t code);         // closes audio and window, ends the process
bool LiveCaptureWindow(const std::string& path);  // a picture of what the window shows of the latest frame         // closes audio and window, ends the process
