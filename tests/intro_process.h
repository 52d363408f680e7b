// The show's program started the way a shell or a desktop would start it, for
// tests that signal it, starve it of its standard files or give it a PATH of
// their own; and its live trace, read while it runs.
#pragma once

#include <string>
#include <vector>

struct IntroStart {
    bool closeStandardFiles = false;  // started with descriptors 1 and 2 closed
    std::string path;                 // PATH for the program when not empty
    bool noDisplay = false;           // neither DISPLAY nor WAYLAND_DISPLAY set
    bool outputReaderGone = false;    // standard output a pipe that nobody reads any more (`| head` done)
};

// Starts program with exactly these arguments in directory, in a process group
// of its own; standard input empty, output and errors to directory/.stdout and
// directory/.stderr. Returns the process id, which is also its group's.
int StartIntro(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
               const IntroStart& how = {});
// Its exit code (128 + signal for a signal); past limitMs its group is killed and -1 returned.
int FinishIntro(int pid, int limitMs);
// The trace as the run writes it: under a temporary name beside its own until the run has finished.
std::string LiveTrace(const std::string& directory, const std::string& name);
// Waits until the live trace holds text; false past limitMs.
bool WaitForLiveTrace(const std::string& directory, const std::string& name, const std::string& text, int limitMs);
