// Whether two names lead to one file or folder (a link, another case, the same
// folder reached twice), and a name with its links resolved, as messages show it.
#pragma once

#include <string>

// False when either cannot be looked at.
bool SameEntry(const std::string& a, const std::string& b);
// The whole name with every link resolved; the name itself when the system cannot tell.
std::string ResolvedName(const std::string& path);
