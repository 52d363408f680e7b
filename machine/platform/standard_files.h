// The standard files made ready before anything is opened: each one the
// process was started without is opened on the system's empty device (else
// the first file opened would take its place and messages would land in an
// output), and standard output writes bytes as they are (the trace's lines
// end in LF on every system).
#pragma once

void PrepareStandardFiles();
