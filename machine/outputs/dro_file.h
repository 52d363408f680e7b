// A capture of the FM register stream as a DOSBox Raw OPL file, version 2.0:
// the register writes with their delays in milliseconds, as other players read
// it. The pairs stream into a scratch file beside the capture as the run goes (the register map
// that heads them is known only at the end), so memory stays flat.
#pragma once

#include <cstdint>
#include <string>

bool OpenDroFile(const std::string& path, std::string& error);
void RecordDroWrite(uint8_t reg, uint8_t value, uint64_t time);  // nothing when no capture is open
const std::string& DroError();                                  // the first write error, or empty
bool FinishDroFile(uint64_t endTime, std::string& error);       // the file whole under its scratch name; false on a write error
bool PlaceDroFile(std::string& error);                          // the finished file given its name
void AbandonDroFile();                                          // nothing of it left, an earlier file untouched
