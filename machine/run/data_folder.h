// The installed data folder: where an installed program keeps its song,
// found from the program's own place so that a tree installed under any
// prefix, or moved, still plays; and what the run says of the song's search.
#pragma once

#include <string>

// The folder, when the program sits in an installed tree that has one; empty otherwise (the build tree).
std::string InstalledDataFolder();
// The machine's files are looked for in the current folder, then in this one (empty: none).
// A file played from the current folder instead of this one's is said in one line.
// With `only`, the current folder is never looked in.
void UseDataFolder(const std::string& folder, bool only);
// A line said when the program first opens its song, before what the search
// says of it: a run that ends before (at its gate, or with no song) never says it.
void SayAtTheSongsOpen(const std::string& line);
// After the program ended itself: one line naming the file it could not open, each folder
// looked in and what stood there, and where to run it from; nothing when every open succeeded.
void SayFailedOpen();
