// A capture of the FM register stream as a DOSBox Raw OPL file, version 2.0:
// the register writes with their delays in milliseconds, as other players read
// it. The pairs stream into a scratch file beside the capture as the run goes (the register map
// that heads them is known only at the end), so memory stays flat.
#pragma once

#include <cstdint>
#include <string>

#include "machine/outputs/output_file.h"

int OpenDro(const OutputRequest& request, std::string& error);
bool FinishDro(int slot, const OutputEnd& end, std::string& error);   // whole, end.machineTime long; false on a write error
bool PlaceDro(int slot, std::string& said);                           // the finished file given its name
void AbandonDro(int slot);                                            // nothing of it left, an earlier file untouched
std::string DroFailure(int slot);                                     // the first write error, or empty
extern const OutputVerbs DroOutput;

void RecordDroWrite(uint8_t reg, uint8_t value, uint64_t time);  // nothing when no capture is open
