// What the output file's system files (output_file_posix.cpp,
// output_file_windows.cpp) and the writes they share (output_writes.cpp) give
// one another; no other file includes this.
#pragma once

#include <string>

#include "machine/outputs/output_file.h"

// Keeps the file's first failure as its one line; false.
bool FailOutput(OutputFile& file, const std::string& reason);
bool FailOutput(OutputFile& file, int error);
