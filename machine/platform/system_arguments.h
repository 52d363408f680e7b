// The system's own ways of asking a program for something, put in the
// options' words before they are read: on Windows "/?" asks for the help
// (--help). None on POSIX, where "/?" is a path like any other.
#pragma once

void TakeSystemArguments(int argc, char** argv);
