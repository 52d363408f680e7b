// Records the port writes of a stretch of machine time through the trace and
// reads them back as the FM register writes they make.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "machine/outputs/trace_file.h"
#include "support/scratch.h"
#include "support/test_entries.h"

struct PortWriteSeen {
    uint64_t time;
    uint16_t port;
    uint8_t value;
};

struct RegisterWrite {
    uint8_t reg;
    uint8_t value;
    bool operator==(const RegisterWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RegisterWrite& w) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh<-%02Xh", w.reg, w.value);
    return out << text;
}

class PortLog {
public:
    PortLog() : path_(scratch_.path + "/trace.txt") { TraceOpen(path_.c_str()); }
    ~PortLog() { TraceClose(); }  // before the folder goes

    // Every port write since the log began (or since the last call).
    std::vector<PortWriteSeen> Take() {
        TraceClose();
        std::vector<PortWriteSeen> writes;
        for (const std::string& line : TraceLines(path_, "port")) {
            std::istringstream in(line.substr(5));
            uint64_t time = 0;
            unsigned port = 0, value = 0;
            in >> std::dec >> time >> std::hex >> port >> value;
            writes.push_back({time, static_cast<uint16_t>(port), static_cast<uint8_t>(value)});
        }
        TraceOpen(path_.c_str());
        return writes;
    }

    // The FM register writes: each data write with the index latched before it.
    std::vector<RegisterWrite> TakeRegisters() { return Registers(Take()); }

    static std::vector<RegisterWrite> Registers(const std::vector<PortWriteSeen>& writes) {
        std::vector<RegisterWrite> registers;
        uint8_t index = 0;
        for (const PortWriteSeen& w : writes) {
            if (w.port == 0x388) index = w.value;
            if (w.port == 0x389) registers.push_back({index, w.value});
        }
        return registers;
    }

private:
    ScratchDirectory scratch_;
    std::string path_;
};
