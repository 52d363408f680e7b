// The regression trace as a file: the machine's trace lines, written as they
// come, every write checked.
#pragma once

#include <string>

bool TraceOpen(const std::string& path, std::string& error);
bool TraceOpen(const char* path);        // the same, for tests: false when it cannot be written
void FlushTrace();                      // what is written so far reaches the file
const std::string& TraceError();         // the first write error, or empty
bool TraceClose(std::string& error);     // finishes the file; false on a write error
void TraceClose();
void AbandonTrace();                     // a run that failed before it began: its temporary file removed
