// What ffmpeg said, turned into the recording's one line: the same on both systems.
#include <cstring>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/recorder_encoder.h"

std::string EncoderWordsFailure(const std::string& said, const std::string& shownPath, std::initializer_list<int> reasons,
                                const std::string& otherwise) {
    // The order of `reasons` decides, not the order in `said`: the first listed error whose
    // strerror text appears anywhere in it wins.
    for (const int e : reasons)
        if (said.find(std::strerror(e)) != std::string::npos) return MessageStart() + "cannot write " + shownPath + ": " + std::strerror(e);
    const size_t start = said.find_first_not_of(" \t\r\n");
    // Nothing but blanks was said: `otherwise` goes back as it is, so it must already be a whole
    // message.
    if (start == std::string::npos) return otherwise;
    // "\n  Bad codec\r\nmore" gives start 3, length 12 - 3 = 9: "Bad codec". With no line break,
    // npos - start still reaches the end.
    const std::string line = said.substr(start, said.find_first_of("\r\n", start) - start);
    return MessageStart() + "ffmpeg could not write " + shownPath + ": " + Shown(line);
}
