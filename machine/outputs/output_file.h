// A file that a run writes. It is written as an unnamed file in its own
// folder (or, where the file system has none, under a short scratch name
// there) and linked in under its name only when it is finished, so a run that
// fails or is killed leaves an earlier file of that name as it was and no
// scratch behind; every write is checked, and the first failure is kept as one
// line naming the file and the reason. A path that is not a regular file (a
// device, a pipe) is written straight through.
//
// Finishing is two steps, so that a run can finish all its files or none:
// StageOutput makes each file whole under a scratch name, PlaceOutput then
// gives it its name (a rename, which does not fail once staging has worked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class OutputKind : uint8_t {
    Closed,
    Unnamed,        // O_TMPFILE: no name until it is staged
    Scratch,        // a short scratch name in the folder, where unnamed files cannot be made
    Straight,       // a device or a pipe, written as it comes
};

struct OutputFile {
    std::string path;          // the name the user gave
    OutputKind kind = OutputKind::Closed;
    int fd = -1;
    std::string scratch;       // the scratch name while it has one (Scratch, or staged)
    std::vector<uint8_t> buffer;
    std::string error;         // the first failure, "NAME: cannot write PATH: reason"
};

// Makes the file's scratch in the folder it is named in, having checked that a
// file of that name can be made or replaced there; false with file.error.
bool OpenOutput(OutputFile& file, const std::string& path);
bool WriteOutput(OutputFile& file, const void* data, size_t size);  // buffered; false once anything failed
bool FlushOutput(OutputFile& file);                           // what is buffered goes to the file
bool StageOutput(OutputFile& file);                           // flushed, closed, linked under a scratch name
bool PlaceOutput(OutputFile& file);                           // the staged file renamed to its name
bool FinishOutput(OutputFile& file);                          // staged and placed: one file on its own
void AbandonOutput(OutputFile& file);                         // closed; nothing of it left, nothing replaced
bool OutputOpen(const OutputFile& file);
bool OutputStaged(const OutputFile& file);

// For a file that another process writes (an encoder): a name that any process
// of this user can open, for writing and for reading back, while this process
// holds the file open. The other process must have closed it before StageOutput.
std::string OutputNameForOtherProcess(const OutputFile& file);

// A scratch file beside `besidePath` for what an output keeps until its finish:
// unnamed, gone with its descriptor; -1 with errno.
int OpenSpool(const std::string& besidePath);

// The one wording of a failure to write a file: "NAME: cannot write PATH: REASON".
std::string WriteFailure(const std::string& path, const std::string& reason);
// A name or value as a message shows it: on one line, with control characters
// (a newline, a tab, an escape) written as \n, \t, \xHH, and a backslash as \\.
std::string Shown(std::string_view text);

// The name with its folder resolved, as a message names a file (the file need not have its name yet).
std::string FullName(const std::string& path);

// The same file for two outputs (or an output and an input) of one run.
bool SameFile(const std::string& a, const std::string& b);
// The same file, or a name in the same folder that differs only in case (as the machine looks its files up).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
