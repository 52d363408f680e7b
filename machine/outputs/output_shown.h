// The one escaping of what a message shows (a name, a value, another
// program's words): on one line, every control byte written as \n, \t, \r or
// \xHH, so that nothing raw reaches the terminal. Shown (output_file.h) is it
// with the system's rule for a backslash.
#pragma once

#include <string>
#include <string_view>

// `doubleBackslash`: a backslash shows as \\, so that every shown name reads back one way; off where
// the backslash is the folders' separator.
std::string ShownText(std::string_view text, bool doubleBackslash);
