// Compiles a song text into a song file: song_compiler IN.song OUT.MIV
#include <cstdio>
#include <fstream>
#include <sstream>

#include "song_text.h"

// Reads the whole text, has ParseSongText turn it into bytes and opens the output only once that
// has succeeded, so a text with an error leaves an existing output file as it was.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: song_compiler IN.song OUT.MIV\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "song_compiler: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> song;
    std::string error;
    if (!ParseSongText(text.str(), song, error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str() + 5);
        return 1;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr || std::fwrite(song.data(), 1, song.size(), f) != song.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "song_compiler: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
