// Prints any song file as song text on standard output: song_printer FILE.MIV
#include <cstdio>
#include <fstream>
#include <iterator>

#include "song_text.h"

// Reads the file's raw bytes and writes the text PrintSongText makes of them; the content is not
// checked first, so a file too short for the header and instruments prints as if zero-padded.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: song_printer FILE.MIV\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "song_printer: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> song{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string text = PrintSongText(song);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
