// The text display memory as a file: 4,000 bytes, character then attribute
// for each cell, row by row, as the run ends in text mode. Its unnamed file is
// made when the run starts, so a name that cannot be written is refused
// before anything runs; a run that ends in graphics mode has none to give.
#pragma once

#include <string>

#include "machine/outputs/output_file.h"

int OpenTextMemory(const OutputRequest& request, std::string& error);
bool FinishTextMemory(int slot, const OutputEnd& end, std::string& error);  // the cells written, whole
bool PlaceTextMemory(int slot, std::string& said);
void AbandonTextMemory(int slot);
std::string TextMemoryFailure(int slot);
extern const OutputVerbs TextMemoryOutput;
