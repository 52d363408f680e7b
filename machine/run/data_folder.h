// The installed data folder: where an installed program keeps its song,
// found from the program's own place so that a tree installed under any
// prefix, or moved, still plays.
#pragma once

#include <string>

// The folder, when the program sits in an installed tree that has one; empty otherwise (the build tree).
std::string InstalledDataFolder();
