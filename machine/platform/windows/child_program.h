// Another program started with this one's arguments and standard files, and
// waited for: the console companion's (console_companion.cpp) and the
// screensaver stand-in's (saver_stand_in.cpp) one way of handing a run on.
#pragma once

#include <windows.h>

#include <string>

// Starts `program` with the arguments this program was given, inheriting its
// standard files, in `folder` (nullptr: this one's) with CreateProcess's
// `flags`; false with GetLastError() as CreateProcess left it.
bool StartWithOwnArguments(const std::wstring& program, const wchar_t* folder, DWORD flags, PROCESS_INFORMATION& started);
// Waits for the started program to end: its exit code (1 when Windows gives none).
int ExitCodeOf(HANDLE process);
