// The regression trace: one line per frame, random sample, port write,
// text-console write and keyboard change, in the order they happen, stamped
// with machine time. docs/formats.md lists the lines; each Trace function
// below writes one kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Where the lines go (a trace file listens here); nullptr for none. A line
// comes whole, with its newline.
using TraceSink = void (*)(const char* line, size_t length);
void SetTraceSink(TraceSink sink);
bool TraceActive();
void TraceFrame(uint64_t number, uint64_t time, uint32_t crc);
void TracePort(uint64_t time, uint16_t port, uint8_t value);
void TraceMode(uint64_t time, bool graphics);
void TracePalette(uint64_t time, uint8_t first, uint16_t count);
void TraceOpenFile(uint64_t time, std::string_view name, uint8_t code);
void TraceExit(uint64_t time, uint8_t code);
void TraceText(uint64_t time, uint8_t row, uint8_t column, uint8_t attribute, std::string_view text);
void TraceFlags(uint64_t time, uint16_t flags);
void TraceFlush(uint64_t time, uint8_t discarded);
void TraceLights(uint64_t time, uint8_t lights);
