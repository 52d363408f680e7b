// A file that a run writes, and the verbs every output has.
//
// A file is written as an unnamed file in the folder where it will live (or,
// where the file system has none, under a short scratch name there, locked
// while this run holds it) and gets its name only when it is placed, so a run
// that fails or is killed leaves an earlier file of that name as it was and
// nothing behind; every write is checked, and the first failure is kept as one
// line naming the file and the reason.
//
// A name means what the user meant. A symbolic link stays a link: the file it
// names gets the new content, made beside that file and renamed over it. A
// link that the kernel's protected-symlink rule refuses (another user's link
// in a sticky, world-writable folder) is refused when the file is opened.
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are written through
// the descriptor the program already has; a device or a pipe is written
// straight through. Those cannot be left untouched: what is written there is
// written as it comes.
#pragma once


#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc/pc_core.h"

enum class OutputKind : uint8_t {
    Closed,
    Unnamed,        // O_TMPFILE: no name until it is placed
    Scratch,        // a short scratch name in the folder, where unnamed files cannot be made
    Straight,       // a device, a pipe or a descriptor of the program's, written as it comes
};

struct OutputFile {
    std::string path;          // the name the user gave, as messages say it
    std::string target;        // where the file goes: through every link to the file it names
    OutputKind kind = OutputKind::Closed;
    int fd = -1;
    bool whole = false;        // every byte written; waiting for its name
    bool seekable = true;      // false for a descriptor that cannot go back (a pipe, a terminal, appending)
    int64_t start = 0;         // a straight file's offset where its first byte went
    std::string scratch;       // the scratch name of a Scratch file
    std::vector<uint8_t> buffer;
    std::string error;         // the first failure, "NAME: cannot write PATH: reason"
};

// Makes the file's unnamed file in the folder it will live in, having checked
// that a file of that name can be made or replaced there; false with file.error.
bool OpenOutput(OutputFile& file, const std::string& path);
bool WriteOutput(OutputFile& file, const void* data, size_t size);  // buffered; false once anything failed
bool FlushOutput(OutputFile& file);                           // what is buffered goes to the file
// Bytes at an offset from the file's first byte (a header's sizes); false where it cannot seek.
bool RewriteOutput(OutputFile& file, const void* data, size_t size, uint64_t offset);
bool StageOutput(OutputFile& file);                           // whole: flushed and checked, still without its name
bool PlaceOutput(OutputFile& file);                           // a whole file given its name, in one step
bool FinishOutput(OutputFile& file);                          // staged and placed: one file on its own
void AbandonOutput(OutputFile& file);                         // closed; nothing of it left, nothing replaced
bool OutputOpen(const OutputFile& file);
bool OutputStaged(const OutputFile& file);
// Whether a run that ends now would cut short a write that waits (a second
// signal): the writer gives up with this reason instead of waiting on.
void SetOutputsCutShort(bool (*cutShort)());

// For a file that another process writes (an encoder): a name that any process
// of this user can open, for writing and for reading back, while this process
// holds the file open. The other process must have closed it before StageOutput.
std::string OutputNameForOtherProcess(const OutputFile& file);
// Whether a name would be written straight as it comes (a pipe, a device, one
// of the program's descriptors) rather than as a file of its own, told before anything is opened.
bool WrittenStraight(const std::string& path);
// Whether some open output is written through this process's descriptor `fd` (1: standard output).
bool OutputWritesTo(int fd);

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

// The same file for two outputs (or an output and an input) of one run, through every link.
bool SameFile(const std::string& a, const std::string& b);
// The same file, or a name in the same folder that differs only in case (as the machine looks its files up).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// --- The verbs every output has ---------------------------------------------
// Each output's file (pictures, text memory, WAV, DRO, trace; the recording
// through the run) fills one OutputVerbs with its own Open, Finish, Place and
// Abandon, and the run walks the outputs it has with them alone. An output may
// be asked for more than once (pictures): `open` gives the slot the other verbs take.

// What the run hands every output at its finish.
struct OutputEnd {
    uint64_t machineTime = 0;       // the run's end on the machine's clock
    uint64_t framesShown = 0;       // the frames the program presented
    bool textMode = false;          // the run ended in text mode
    const uint16_t (*textCells)[TextColumns] = nullptr;  // the text display then, TextRows rows
    bool runCutShort = false;       // the run failed on the way: what needed more of it is not said to be missing
    // The host's picture of what it shows now (for the last picture); false with a line.
    bool (*lastPicture)(const std::string& path, std::string& error) = nullptr;
};

// What an option asks of an output: the name, and for a picture its frame (0: the last).
struct OutputRequest {
    std::string path;
    uint64_t frame = 0;
};

struct OutputVerbs {
    // Made at the start, unnamed: its slot, or -1 with one line in `error`.
    int (*open)(const OutputRequest& request, std::string& error);
    // Whole and true to what ran, still without its name; false with the line that says why (or none).
    bool (*finish)(int slot, const OutputEnd& end, std::string& error);
    // The whole file given its name; `said` its "wrote" line (or nothing), or the line of a failure.
    bool (*place)(int slot, std::string& said);
    // Nothing of it left; an earlier file of its name as it was.
    void (*abandon)(int slot);
    // A write that failed while the run went: its line, or empty.
    std::string (*failure)(int slot);
    // Waits on another process at its finish: finished after every other output.
    bool waitsOnAnother = false;
};
