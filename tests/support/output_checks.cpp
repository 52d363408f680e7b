/*
 * Checks that files written by a run are complete and agree with their own headers. The three file
 * checks read the whole file into memory and return a failure at the first broken rule, with the
 * figures that disagree in the message. Sizes are tested before any fixed offset is read, and a
 * count is handed back only once everything has passed. The last two functions gather leftover
 * file names and unexpected error lines for a test to compare.
 */
#include "support/output_checks.h"

#include <dirent.h>

#include <cstring>
#include <sstream>

#include "support/scratch.h"

namespace {
// Reads a little-endian number: the bytes 52, 194, 0, 0 give 52 + 194 * 256 = 49716. The caller
// makes sure that the bytes exist, and width is at most 4. The cast to uint8_t comes first because
// a negative char would otherwise fill the upper bits with ones.
uint32_t Le(const std::string& bytes, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}
}  // namespace

::testing::AssertionResult WavIsWhole(const std::string& path, uint64_t* samples) {
    const std::string wav = ReadWholeFile(path);
    if (wav.size() < 44) return ::testing::AssertionFailure() << path << " has " << wav.size() << " bytes, less than a header";
    // The data tag must stand right at byte 36, so a file with further chunks before it fails.
    if (wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 8, "WAVEfmt ") != 0 || wav.compare(36, 4, "data") != 0)
        return ::testing::AssertionFailure() << path << " has no RIFF/WAVE/fmt/data header";
    if (Le(wav, 16, 4) != 16 || Le(wav, 20, 2) != 1 || Le(wav, 22, 2) != 1 || Le(wav, 24, 4) != 49716 ||
        Le(wav, 28, 4) != 49716 * 2 || Le(wav, 32, 2) != 2 || Le(wav, 34, 2) != 16)
        return ::testing::AssertionFailure() << path << " is not 16-bit mono PCM at 49716 Hz";
    // The RIFF size leaves out its own four bytes and the four of the tag before it.
    if (Le(wav, 4, 4) != wav.size() - 8)
        return ::testing::AssertionFailure() << path << ": RIFF size " << Le(wav, 4, 4) << ", file size - 8 is " << wav.size() - 8;
    const uint32_t data = Le(wav, 40, 4);
    if (data != wav.size() - 44)
        return ::testing::AssertionFailure() << path << ": the header counts " << data / 2 << " samples, the file holds "
                                             << (wav.size() - 44) / 2;
    if (data % 2 != 0) return ::testing::AssertionFailure() << path << ": half a sample at the end";
    // Two bytes make one mono sample. A caller that does not need the count passes null.
    if (samples != nullptr) *samples = data / 2;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DroIsWhole(const std::string& path, uint64_t* milliseconds) {
    const std::string dro = ReadWholeFile(path);
    if (dro.size() < 26) return ::testing::AssertionFailure() << path << " has " << dro.size() << " bytes, less than a header";
    if (dro.compare(0, 8, "DBRAWOPL") != 0) return ::testing::AssertionFailure() << path << " does not start DBRAWOPL";
    if (Le(dro, 8, 2) != 2 || Le(dro, 10, 2) != 0)
        return ::testing::AssertionFailure() << path << " is version " << Le(dro, 8, 2) << "." << Le(dro, 10, 2) << ", not 2.0";
    if (dro[20] != 0 || dro[21] != 0 || dro[22] != 0)
        return ::testing::AssertionFailure() << path << " is not an uncompressed interleaved OPL2 capture";
    const uint8_t shortDelay = static_cast<uint8_t>(dro[23]), longDelay = static_cast<uint8_t>(dro[24]);
    const size_t codes = static_cast<uint8_t>(dro[25]);
    // The pairs begin after the 26 header bytes and the codemap. The first test keeps the unsigned
    // subtraction in the second from wrapping when the codemap is cut short.
    if (dro.size() < 26 + codes || (dro.size() - 26 - codes) % 2 != 0)
        return ::testing::AssertionFailure() << path << ": " << dro.size() << " bytes are no whole number of pairs after a "
                                             << codes << "-register codemap";
    const uint32_t pairs = Le(dro, 12, 4);
    if (pairs != (dro.size() - 26 - codes) / 2)
        return ::testing::AssertionFailure() << path << ": the header counts " << pairs << " pairs, the file holds "
                                             << (dro.size() - 26 - codes) / 2;
    uint64_t ms = 0;
    for (size_t at = 26 + codes; at < dro.size(); at += 2) {
        const uint8_t code = static_cast<uint8_t>(dro[at]), value = static_cast<uint8_t>(dro[at + 1]);
        // Delays are stored less one: value 0 under the short code is 1 ms, value 1 under the long
        // code is 512 ms. Both codes are matched before the range test, since they need not lie
        // within the codemap.
        if (code == shortDelay)
            ms += value + 1u;
        else if (code == longDelay)
            ms += (value + 1u) * 256u;
        else if (code >= codes)
            return ::testing::AssertionFailure() << path << ": code " << int{code} << " at byte " << at << " is in no codemap";
    }
    if (Le(dro, 16, 4) != ms)
        return ::testing::AssertionFailure() << path << ": the header says " << Le(dro, 16, 4) << " ms, the delays add up to " << ms;
    if (milliseconds != nullptr) *milliseconds = ms;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TraceIsWhole(const std::string& path) {
    const std::string trace = ReadWholeFile(path);
    // Must come before back(), which is undefined on an empty string.
    if (trace.empty()) return ::testing::AssertionFailure() << path << " is missing or empty";
    if (trace.back() != '\n') {
        // Without any newline the whole file is the broken line, and the message quotes it from
        // the start.
        const size_t start = trace.rfind('\n');
        return ::testing::AssertionFailure() << path << " ends in the middle of a line: \""
                                             << trace.substr(start == std::string::npos ? 0 : start + 1) << "\"";
    }
    if (trace.find('\0') != std::string::npos) return ::testing::AssertionFailure() << path << " holds a NUL byte";
    return ::testing::AssertionSuccess();
}

// Returns bare names in the order the directory gives them. A folder that cannot be opened gives
// the same empty list as one without such files.
std::vector<std::string> PartFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    // ".part-" may stand anywhere in the name, ".intro-" only at its beginning.
    while (const dirent* entry = readdir(d))
        if (std::strstr(entry->d_name, ".part-") != nullptr || std::strncmp(entry->d_name, ".intro-", 7) == 0)
            names.push_back(entry->d_name);
    closedir(d);
    return names;
}

// Drops the lines that begin with the no-sound notice and keeps the rest in order, blank lines and
// an unfinished last line included.
std::vector<std::string> Complaints(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("intro: no sound", 0) != 0) lines.push_back(line);
    return lines;
}
