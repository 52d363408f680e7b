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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/pc/pc_core.h"
#include "machine/platform/descriptors.h"

namespace {
constexpr uint8_t MaxCodes = 126;  // codes 126 and 127 are left for the two delays
constexpr uint8_t ShortDelayCode = MaxCodes;
constexpr uint8_t LongDelayCode = MaxCodes + 1;
constexpr size_t PairBufferBytes = 16 * 1024;

struct DroCapture {
    OutputFile file;
    std::FILE* pairsFile = nullptr;  // the pairs so far, beyond what `pairs` holds
    uint8_t codeOf[256] = {};      // register -> code + 1; 0 while unmapped
    std::vector<uint8_t> codemap;
    std::vector<uint8_t> pairs;    // (code, value) not yet in the scratch file
    uint64_t lastMs = 0;           // the capture's time: the delays written so far
    uint64_t lastWrite = 0;        // machine time of the last register write
    uint32_t pairCount = 0;
    std::string error;
};
DroCapture Dro;

uint64_t Milliseconds(uint64_t time) { return time * 1000 / PitHz; }

void SpillPairs() {
    if (Dro.pairs.empty() || !Dro.error.empty()) return;
    if (std::fwrite(Dro.pairs.data(), 1, Dro.pairs.size(), Dro.pairsFile) != Dro.pairs.size())
        Dro.error = WriteFailure(Dro.file.path, std::strerror(errno));
    Dro.pairs.clear();
}

void AddPair(uint8_t code, uint8_t value) {
    Dro.pairs.insert(Dro.pairs.end(), {code, value});
    ++Dro.pairCount;
    if (Dro.pairs.size() >= PairBufferBytes) SpillPairs();
}

void AddDelay(uint64_t ms) {
    while (ms > 0) {
        if (ms <= 256) {
            AddPair(ShortDelayCode, static_cast<uint8_t>(ms - 1));
            ms = 0;
        } else {
            const uint64_t blocks = std::min<uint64_t>(ms / 256, 256);
            AddPair(LongDelayCode, static_cast<uint8_t>(blocks - 1));
            ms -= blocks * 256;
        }
    }
}

void Put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

void CloseScratch() {
    if (Dro.pairsFile != nullptr) std::fclose(Dro.pairsFile);
    Dro.pairsFile = nullptr;
}
}  // namespace

int OpenDro(const OutputRequest& request, std::string& error) {
    AbandonDro(0);
    Dro = DroCapture{};
    const std::string& path = request.path;
    if (!OpenOutput(Dro.file, path)) {
        error = Dro.file.error;
        return -1;
    }
    // Beside the capture, where its room is: gone with its descriptor.
    const int spool = OpenSpool(path);
    Dro.pairsFile = spool >= 0 ? StreamOf(spool, "w+") : nullptr;
    if (Dro.pairsFile == nullptr) {
        const int why = errno;
        if (spool >= 0) CloseDescriptor(spool);
        error = WriteFailure(path, std::string("no scratch file (") + std::strerror(why) + ")");
        AbandonOutput(Dro.file);
        return -1;
    }
    return 0;
}

std::string DroFailure(int) { return Dro.error.empty() ? Dro.file.error : Dro.error; }

void RecordDroWrite(uint8_t reg, uint8_t value, uint64_t time) {
    if (!OutputOpen(Dro.file)) return;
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
    AddPair(static_cast<uint8_t>(Dro.codeOf[reg] - 1), value);
}

bool FinishDro(int, const OutputEnd& end, std::string& error) {
    if (!OutputOpen(Dro.file)) {
        error = DroFailure(0);
        return false;
    }
    const uint64_t endMs = Milliseconds(end.machineTime);
    if (endMs > Dro.lastMs) {
        AddDelay(endMs - Dro.lastMs);
        Dro.lastMs = endMs;
    }
    SpillPairs();
    std::vector<uint8_t> head = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    Put16(head, 2);
    Put16(head, 0);
    Put32(head, Dro.pairCount);
    Put32(head, static_cast<uint32_t>(Dro.lastMs));
    head.insert(head.end(), {0, 0, 0, ShortDelayCode, LongDelayCode, static_cast<uint8_t>(Dro.codemap.size())});
    head.insert(head.end(), Dro.codemap.begin(), Dro.codemap.end());
    bool ok = Dro.error.empty() && WriteOutput(Dro.file, head.data(), head.size());
    if (ok && std::fflush(Dro.pairsFile) == 0 && std::fseek(Dro.pairsFile, 0, SEEK_SET) == 0) {
        uint8_t chunk[16 * 1024];
        size_t n;
        while (ok && (n = std::fread(chunk, 1, sizeof chunk, Dro.pairsFile)) > 0) ok = WriteOutput(Dro.file, chunk, n);
        if (std::ferror(Dro.pairsFile) && Dro.error.empty())
            Dro.error = WriteFailure(Dro.file.path, "the scratch file could not be read back");
    } else if (ok) {
        Dro.error = WriteFailure(Dro.file.path, std::strerror(errno));
    }
    CloseScratch();
    ok = Dro.error.empty() && ok && StageOutput(Dro.file);
    if (!ok) error = DroFailure(0);
    return ok;
}

bool PlaceDro(int, std::string& said) {
    if (PlaceOutput(Dro.file)) return true;
    said = DroFailure(0);
    return false;
}

void AbandonDro(int) {
    CloseScratch();
    AbandonOutput(Dro.file);
}

const OutputVerbs DroOutput = {OpenDro, FinishDro, PlaceDro, AbandonDro, DroFailure};
