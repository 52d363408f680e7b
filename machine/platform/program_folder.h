// The folder of the running program, as the system knows it (through every
// link, wherever it was moved), with no separator at its end; empty when the
// system cannot tell.
#pragma once

#include <string>

std::string ProgramFolder();
