// The built programs started as a shell or a desktop would start them: in a
// directory of their own, in a process group of their own, standard input
// empty, output and errors to directory/.stdout and directory/.stderr; waited
// for with a limit; and a run's live trace, read while it runs.
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"

struct ProgramRun {
    int exitCode = -1;   // -1: still running at the limit, and killed
    std::string out;     // standard output
    std::string err;     // standard error
};

// How the process is started, besides its arguments.
struct StartWith {
    bool closeStandardFiles = false;  // descriptors 1 and 2 closed
    std::string path;                 // PATH for the program when not empty
    bool noDisplay = false;           // neither DISPLAY nor WAYLAND_DISPLAY set
    bool outputReaderGone = false;    // standard output a pipe that nobody reads any more (`| head` done)
};

// Starts program with exactly these arguments (a show's program opens its
// window unless told --headless); returns the process id, also its group's.
int StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                 const StartWith& how = {});
// Its exit code (128 + signal for a signal), or -1 while it has not ended within limitMs; it is left running.
int WaitForProgram(int pid, int limitMs);
// The same, but past limitMs its group is killed (and -1 returned).
int FinishProgram(int pid, int limitMs);
// Runs program to its end on the headless host (--headless comes first for the
// show's programs, the build's tools take none) and collects what it printed.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory);

// What a shell command printed on its standard output, without its last newline and spaces.
std::string Shell(const std::string& command);

// The trace as the run writes it: an unnamed file of the folder, open in the program, until the run has finished.
std::string LiveTrace(const std::string& directory, const std::string& name);
// The file that trace is in now: the unnamed one (through /proc) while the run goes, its own name after.
std::string LiveTracePath(const std::string& directory, const std::string& name);
// Waits until the live trace holds text; false past limitMs.
bool WaitForLiveTrace(const std::string& directory, const std::string& name, const std::string& text, int limitMs);
