// The Windows zip's README.txt, made from the facts the help is made from: the
// template (README.txt.in, configured with the version) with its lines
// [the keys], [the exit codes], [the song] and [the sizes] given the tables' lines, CRLF
// as Notepad wants them. tools/build_windows.sh runs it (under wine).
//   zip_readme TEMPLATE ZIP_BYTES UNPACKED_BYTES > README.txt
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "machine/run/host_help.h"
#include "machine/run/host_keys.h"
#include "project_facts.h"

namespace {
// A row as the help has it.
void Row(std::string& out, const std::string& head, const std::string& words) { AppendRow(out, "  " + head, words); }

std::string Megabytes(unsigned long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zip_readme TEMPLATE ZIP_BYTES UNPACKED_BYTES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zip_readme: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string out, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "[the keys]") {
            for (const HostKeyLine& key : HostKeyLines(InTheWindow)) Row(out, key.keys, key.help);
        } else if (line == "[the exit codes]") {
            for (const ExitCodeLine& code : ExitCodeLines()) Row(out, code.codes, code.words);
        } else if (line == "[the song]") {
            Row(out, SongFileName, SongPlaceWords() + "; in the zip, the installed one is the one beside korvel.exe");
        } else if (line == "[the sizes]") {
            out += "The zip is " + Megabytes(std::strtoull(argv[2], nullptr, 10)) + ", " +
                   Megabytes(std::strtoull(argv[3], nullptr, 10)) + " unpacked.\n";
        } else {
            out += line + "\n";
        }
    }
    for (const char c : out) {
        if (c == '\n') std::fputc('\r', stdout);
        std::fputc(c, stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
