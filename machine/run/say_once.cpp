/*
 * Keeps the full text of each line for the life of the process and prints only a text not yet met.
 */
#include "machine/run/say_once.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Every line said in this run.
std::vector<std::string> Said;
}  // namespace

void SayOnce(const std::string& line) {
    if (std::find(Said.begin(), Said.end(), line) != Said.end()) return;
    Said.push_back(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
