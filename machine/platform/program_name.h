// The program's name in the path it was started by (argv[0]): the last part
// of the path, without the ".exe" (".com", ".scr") that Windows adds; empty when there is none.
#pragma once

#include <string_view>

std::string_view ProgramFileName(std::string_view path);
