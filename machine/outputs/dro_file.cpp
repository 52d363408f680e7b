// DOSBox Raw OPL 2.0, little-endian:
//   0  "DBRAWOPL"               8  version 2, 0 (two 16-bit words)
//   12 number of pairs (32-bit) 16 length in milliseconds (32-bit)
//   20 hardware 0 (OPL2)        21 format 0 (pairs interleaved)   22 compression 0
//   23 short delay code         24 long delay code                25 codemap length n
//   26 codemap: n register numbers, then the pairs (code, value).
// A code below n writes the register codemap[code]; the short delay code waits
// value + 1 ms, the long one (value + 1) x 256 ms.
#include "machine/outputs/dro_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/pc/pc_core.h"

namespace {
constexpr uint8_t MaxCodes = 126;  // codes 126 and 127 are left for the two delays

struct DroCapture {
    std::FILE* file = nullptr;
    uint8_t codeOf[256] = {};      // register -> code + 1; 0 while unmapped
    std::vector<uint8_t> codemap;
    std::vector<uint8_t> pairs;    // (code, value), delays still marked by 0xFF, 0xFE
    uint64_t lastMs = 0;           // the capture's time: the delays written so far
    uint64_t lastWrite = 0;        // machine time of the last register write
    uint32_t pairCount = 0;
};
DroCapture Dro;

constexpr uint8_t ShortDelayMark = 0xFF;
constexpr uint8_t LongDelayMark = 0xFE;

uint64_t Milliseconds(uint64_t time) { return time * 1000 / PitHz; }

void AddDelay(uint64_t ms) {
    while (ms > 0) {
        if (ms <= 256) {
            Dro.pairs.insert(Dro.pairs.end(), {ShortDelayMark, static_cast<uint8_t>(ms - 1)});
            ms = 0;
        } else {
            const uint64_t blocks = std::min<uint64_t>(ms / 256, 256);
            Dro.pairs.insert(Dro.pairs.end(), {LongDelayMark, static_cast<uint8_t>(blocks - 1)});
            ms -= blocks * 256;
        }
        ++Dro.pairCount;
    }
}

void Put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
}  // namespace

bool OpenDroFile(const char* path) {
    Dro = DroCapture{};
    Dro.file = std::fopen(path, "wb");
    return Dro.file != nullptr;
}

void RecordDroWrite(uint8_t reg, uint8_t value, uint64_t time) {
    if (Dro.file == nullptr) return;
    if (Dro.codeOf[reg] == 0) {
        // An OPL2 program writes far fewer registers than there are codes; any past them is left out.
        if (Dro.codemap.size() == MaxCodes) return;
        Dro.codemap.push_back(reg);
        Dro.codeOf[reg] = static_cast<uint8_t>(Dro.codemap.size());
    }
    // A burst of writes (a row step's, well under a millisecond) is never split
    // by a delay: players that step their output per delay lose time on 1 ms
    // steps. The delay falls before the burst instead, so no time is lost.
    // Writes stamped a little before the last one (a tick taken late) keep their order.
    const uint64_t ms = Milliseconds(time);
    const bool inBurst = Dro.pairCount > 0 && time < Dro.lastWrite + PitHz / 1000;
    if (!inBurst && ms > Dro.lastMs) {
        AddDelay(ms - Dro.lastMs);
        Dro.lastMs = ms;
    }
    Dro.lastWrite = std::max(Dro.lastWrite, time);
    Dro.pairs.insert(Dro.pairs.end(), {static_cast<uint8_t>(Dro.codeOf[reg] - 1), value});
    ++Dro.pairCount;
}

bool FinishDroFile(uint64_t endTime) {
    if (Dro.file == nullptr) return true;
    const uint64_t endMs = Milliseconds(endTime);
    if (endMs > Dro.lastMs) {
        AddDelay(endMs - Dro.lastMs);
        Dro.lastMs = endMs;
    }
    const uint8_t shortCode = MaxCodes;
    const uint8_t longCode = MaxCodes + 1;
    std::vector<uint8_t> out = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    Put16(out, 2);
    Put16(out, 0);
    Put32(out, Dro.pairCount);
    Put32(out, static_cast<uint32_t>(Dro.lastMs));
    out.insert(out.end(), {0, 0, 0, shortCode, longCode, static_cast<uint8_t>(Dro.codemap.size())});
    out.insert(out.end(), Dro.codemap.begin(), Dro.codemap.end());
    for (size_t i = 0; i < Dro.pairs.size(); i += 2) {
        uint8_t code = Dro.pairs[i];
        if (code == ShortDelayMark) code = shortCode;
        else if (code == LongDelayMark) code = longCode;
        out.push_back(code);
        out.push_back(Dro.pairs[i + 1]);
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), Dro.file) == out.size();
    const bool closed = std::fclose(Dro.file) == 0;
    Dro.file = nullptr;
    return ok && closed;
}
