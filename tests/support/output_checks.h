// Whether the files a run leaves are whole: each check reads the file as a
// player or a reader of the trace would, and says what is wrong with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The 44-byte header of a 16-bit mono WAV at 49,716 Hz whose sizes match the file; its sample count.
::testing::AssertionResult WavIsWhole(const std::string& path, uint64_t* samples = nullptr);
// A DOSBox Raw OPL 2.0 capture whose pair count matches the file and whose
// length in milliseconds is the sum of its delays; that length.
::testing::AssertionResult DroIsWhole(const std::string& path, uint64_t* milliseconds = nullptr);
// A trace that is there and ends with a complete line.
::testing::AssertionResult TraceIsWhole(const std::string& path);
// Names in the folder that hold a file still being written: the scratch names of
// a file system without unnamed files (".intro-XXXXXX"), and the older ".NAME.part-XXXXXX".
std::vector<std::string> PartFiles(const std::string& folder);
// The lines of a program's standard error, without the window's notice that it has no sound device.
std::vector<std::string> Complaints(const std::string& err);
