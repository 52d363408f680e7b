// The song file as text, for composers: the header's name, the order list,
// the nine instruments as named register fields and the patterns as tracker
// rows. ParseSongText and PrintSongText are each other's inverse: any song
// file printed and parsed again gives back the same bytes.
//
//   name "TARVOLE "              bytes 0-7 (or: header 54 41 ... as eight hex bytes)
//   order 0 1 2 1 end            pattern numbers from 0; the rest of the 35 entries are end (FFh)
//   instrument 3 bass            channel 3; the name is a comment
//     modulator tremolo=0 vibrato=0 sustain=1 ksr=0 mult=1 ksl=0 level=20 attack=15 decay=2 sustainlevel=3 release=6 wave=0
//     carrier   ...the same fields...
//     channel   feedback=4 connection=0        (also upper=N for bits 4-7 of C0h, spare=N for byte 11)
//   pattern 0
//     01 A-2 --- --- E-3 ...     a row number 1-64, then nine cells for channels 0-8:
//                                a note C-0 .. B-7 (1-96), --- nothing new, END the end marker
//                                (FFh), $hh any other byte. Rows left out are empty.
//   tail 00 11                   bytes behind the last whole pattern
//
// Fields left out are 0; '#' starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool ParseSongText(std::string_view text, std::vector<uint8_t>& song, std::string& error);
std::string PrintSongText(const std::vector<uint8_t>& song);
