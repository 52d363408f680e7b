// Writes a valid song file of silence: one empty pattern played over and
// over, every voice at its quietest.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_silent_song FILE\n");
        return 2;
    }
    unsigned char song[151 + 576] = {};
    std::memcpy(song, "SILENCE ", 8);
    std::memset(song + 8, 0xFF, 35);
    song[8] = 0;  // pattern 0, then the end of the order list
    for (int ch = 0; ch < 9; ++ch) {
        unsigned char* instrument = song + 43 + ch * 12;
        instrument[2] = 0x3F;  // carrier at its quietest
        instrument[3] = 0x3F;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(song, 1, sizeof song, f) != sizeof song || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_silent_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
