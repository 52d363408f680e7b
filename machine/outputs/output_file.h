// A file that a run writes. It is written under a temporary name beside its
// own and renamed at the finish, so a run that fails never empties an earlier
// good file; every write is checked, and the first failure is kept as one line
// naming the file and the reason. A path that is not a regular file (a
// device, a pipe) is written straight through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OutputFile {
    std::string path;          // the name the user gave
    std::string temporary;     // where it is written until finished; empty when straight through
    int fd = -1;
    std::vector<uint8_t> buffer;
    std::string error;         // the first failure, "intro: cannot write PATH: reason"
};

bool OpenOutput(OutputFile& file, const std::string& path);   // false with file.error
bool WriteOutput(OutputFile& file, const void* data, size_t size);  // buffered; false once anything failed
bool FlushOutput(OutputFile& file);                           // what is buffered goes to the file
bool FinishOutput(OutputFile& file);                          // flushed, closed and renamed to its name
void AbandonOutput(OutputFile& file);                         // closed; the temporary file removed
bool OutputOpen(const OutputFile& file);
// The same file for two outputs (or an output and an input) of one run.
bool SameFile(const std::string& a, const std::string& b);
// The same file, or a name in the same folder that differs only in case (as the machine looks its files up).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
