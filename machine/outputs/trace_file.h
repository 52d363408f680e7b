// The regression trace as a file: the machine's trace lines, written as they
// come, every write checked.
#pragma once

#include <string>

#include "machine/outputs/output_file.h"

int OpenTrace(const OutputRequest& request, std::string& error);
bool FinishTrace(int slot, const OutputEnd& end, std::string& error);   // whole; false on a write error
bool PlaceTrace(int slot, std::string& said);                           // the whole file given its name
void AbandonTrace(int slot);                                            // nothing of it left, an earlier file of its name untouched
std::string TraceFailure(int slot);                                     // the first write error, or empty
extern const OutputVerbs TraceOutput;

void FlushTrace();                       // what is written so far reaches the file
