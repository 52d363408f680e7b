// The song file as text, for composers (docs/formats.md describes the lines):
// the header's name, the order list, the nine instruments as named register
// fields and the patterns as tracker rows. ParseSongText and PrintSongText are
// each other's inverse: any song file printed and parsed again gives back the
// same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool ParseSongText(std::string_view text, std::vector<uint8_t>& song, std::string& error);
std::string PrintSongText(const std::vector<uint8_t>& song);
