// The text display memory as a file: 4,000 bytes, character then attribute
// for each cell, row by row.
#pragma once

#include <cstdint>
#include <string>

#include "machine/pc/pc_core.h"

bool WriteTextMemory(const std::string& path, const uint16_t (&cells)[TextRows][TextColumns], std::string& error);
