/*
 * Leaves argv untouched: no word needs rewriting on this system.
 */
#include "machine/platform/system_arguments.h"

void TakeSystemArguments(int, char**) {}
