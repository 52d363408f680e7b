// The regression trace as a file: the machine's trace lines, written as they
// come, every write checked.
#pragma once

#include <string>

bool TraceOpen(const std::string& path, std::string& error);
void FlushTrace();                       // what is written so far reaches the file
const std::string& TraceError();         // the first write error, or empty
bool TraceClose(std::string& error);     // the file whole under its scratch name; false on a write error
bool PlaceTrace(std::string& error);     // the closed file given its name
void AbandonTrace();                     // nothing of it left, an earlier file of its name untouched
