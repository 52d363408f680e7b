// The standard files made ready before anything is opened: each one the
// process was started without is opened on the system's empty device (else
// the first file opened would take its place and messages would land in an
// output), and standard output writes bytes as they are (the trace's lines
// end in LF on every system). On Windows the program is a window program:
// started from a console (its companion korvel.com, or typed as korvel.exe)
// it writes to that console; started from the desktop, with none, what it
// writes is kept and shown in a message box as it ends.
#pragma once

void PrepareStandardFiles();
// The program ends (also run at exit): what it wrote where no one could read
// it is shown, once. Nothing to do on POSIX.
void FinishStandardFiles();
