// Every message of the program's begins with the name it was started under, as
// a command's messages do: "korvel: ..." installed, MessageStart() + "..." in the build tree.
#pragma once

#include <string>
#include <string_view>

// The last part of a program's path (argv[0]); "intro" when it has none.
std::string_view ProgramNameOf(const char* path);
// Names the messages after the program, its name as Shown() gives it (at most 60
// bytes of it); until then they say "intro".
void NameMessages(const char* programPath);
const char* MessageName();
// The start of the names of files the program names itself (its screenshots):
// its own name where that is plain (letters, digits, '.', '_', '-', '+', a
// letter or digit first), else "korvel".
std::string FileNameStem(std::string_view programName);
// "NAME: ", the start of every message.
std::string MessageStart();
