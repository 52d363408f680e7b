// A capture of the FM register stream as a DOSBox Raw OPL file, version 2.0:
// the register writes with their delays in milliseconds, as other players read it.
#pragma once

#include <cstdint>

bool OpenDroFile(const char* path);                          // false when the file cannot be written
void RecordDroWrite(uint8_t reg, uint8_t value, uint64_t time);  // nothing when no capture is open
bool FinishDroFile(uint64_t endTime);                        // writes the file; false on a write error
