// Entries into the machine that only tests use: a trace opened and closed
// around a stretch of a test, the text screen as pixels, a register's last
// value, a WAV size limit small enough to reach. The program's headers do not
// offer them.
#pragma once

#include <cstdint>
#include <string>

#include "machine/monitor/text_render.h"
#include "machine/outputs/trace_file.h"
#include "machine/pc/pc_core.h"

// A trace at `path` from now on; false when it cannot be written.
inline bool TraceOpen(const char* path) {
    std::string ignored;
    return OpenTrace({path}, ignored) >= 0;
}
// The trace so far finished under its name.
inline void TraceClose() {
    std::string ignored;
    if (FinishTrace(0, {}, ignored)) PlaceTrace(0, ignored);
}

// The machine's text screen at this machine time into 720x400 r,g,b pixels, top row first.
inline void TextScreenToRgb(uint64_t time, uint8_t* rgb) { TextCellsToRgb(TextConsole.cells, time, rgb); }
// The value last written to an FM register (machine/pc/fm_chip.cpp).
uint8_t FmRegister(uint8_t index);
// The most data bytes a WAV file takes from now on (machine/outputs/wav_file.cpp).
void SetWavLimitForTests(uint64_t dataBytes);
