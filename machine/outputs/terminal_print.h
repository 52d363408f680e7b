// The text screen printed on a terminal, as the rows stayed on the old
// machine's screen after the program had ended.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/pc/pc_core.h"

// The first `rows` rows, one line each; with ANSI colours when colours is true,
// otherwise plain text without trailing blanks.
void PrintTextScreen(std::FILE* out, const uint16_t (&cells)[TextRows][TextColumns], uint32_t rows, bool colours);
