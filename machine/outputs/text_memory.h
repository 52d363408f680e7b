// The text display memory as a file: 4,000 bytes, character then attribute
// for each cell, row by row. Its scratch is made when the run starts, so a
// name that cannot be written is refused before anything runs.
#pragma once

#include <cstdint>
#include <string>

#include "machine/pc/pc_core.h"

bool OpenTextMemory(const std::string& path, std::string& error);
bool TextMemoryOpen();
const std::string& TextMemoryPath();
// The cells written, the file whole under its scratch name; false with a line for stderr.
bool WriteTextMemory(const uint16_t (&cells)[TextRows][TextColumns], std::string& error);
bool PlaceTextMemory(std::string& error);
void AbandonTextMemory();
