#include "machine/platform/system_arguments.h"

#include <cstring>

// No name of a file can hold "?" on Windows: the argument is never an option's value.
void TakeSystemArguments(int argc, char** argv) {
    static char help[] = "--help";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/?") == 0) argv[i] = help;
}
