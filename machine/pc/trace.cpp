/*
 * Formats machine events as single text lines and hands each to one callback, the sink. The Trace
 * functions return without formatting while no sink is set, so tracing costs little when off.
 * Lines made of numbers go through Line and its fixed buffer; those carrying a name or text of any
 * length build their own buffer and clip it. Nothing is kept between calls except the sink.
 */
#include "machine/pc/trace.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "machine/machine.h"

namespace {
TraceSink Sink = nullptr;

// Callers check Sink first, since it is called here without a test.
void Line(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Sink(line, static_cast<size_t>(n));  // every such line is far shorter than the buffer
}
}  // namespace

void SetTraceSink(TraceSink sink) { Sink = sink; }

// Lets a caller skip work done only for the trace, as CopyToScreen does with the image's checksum.
bool TraceActive() { return Sink != nullptr; }

void TraceFrame(uint64_t number, uint64_t time, uint32_t crc) {
    if (Sink) Line("frame %" PRIu64 " %" PRIu64 " %08" PRIx32 "\n", number, time, crc);
}

void TraceRandomSample(uint16_t offset, uint8_t value) {
    if (Sink) Line("random %04x %02x\n", offset, value);
}

void TraceFrameStep(std::string_view step) {
    if (!Sink) return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "step %.*s\n", static_cast<int>(step.size()), step.data());
    // snprintf returns the length the whole line needed, which can exceed what was stored.
    Sink(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

void TracePort(uint64_t time, uint16_t port, uint8_t value) {
    if (Sink) Line("port %" PRIu64 " %03x %02x\n", time, port, value);
}

void TraceText(uint64_t time, uint8_t row, uint8_t column, uint8_t attribute, std::string_view text) {
    if (!Sink) return;
    char line[320];
    const int n = std::snprintf(line, 64, "text %" PRIu64 " %u %u %02x ", time, row, column, attribute);
    size_t length = static_cast<size_t>(n);
    // One byte is held back for the newline; no zero byte follows it, so the sink must go by the
    // length.
    const size_t take = text.size() < sizeof line - length - 1 ? text.size() : sizeof line - length - 1;
    std::memcpy(line + length, text.data(), take);
    length += take;
    line[length++] = '\n';
    Sink(line, length);
}

void TraceMode(uint64_t time, bool graphics) {
    if (Sink) Line("mode %" PRIu64 " %s\n", time, graphics ? "graphics" : "text");
}

void TracePalette(uint64_t time, uint8_t first, uint16_t count) {
    if (Sink) Line("palette %" PRIu64 " %u %u\n", time, first, count);
}

void TraceOpenFile(uint64_t time, std::string_view name, uint8_t code) {
    if (!Sink) return;
    char line[320];
    size_t length = static_cast<size_t>(std::snprintf(line, 64, "open %" PRIu64 " ", time));
    // The prefix takes at most 26 bytes, so a name cut at 255 leaves room in the 320 for the code.
    const size_t take = name.size() < 255 ? name.size() : 255;
    std::memcpy(line + length, name.data(), take);
    length += take;
    length += static_cast<size_t>(std::snprintf(line + length, sizeof line - length, " %u\n", code));
    Sink(line, length);
}

void TraceExit(uint64_t time, uint8_t code) {
    if (Sink) Line("exit %" PRIu64 " %u\n", time, code);
}

void TraceFlags(uint64_t time, uint16_t flags) {
    if (Sink) Line("flags %" PRIu64 " %04x\n", time, flags);
}

void TraceFlush(uint64_t time, uint8_t discarded) {
    if (Sink) Line("flush %" PRIu64 " %u\n", time, discarded);
}

void TraceLights(uint64_t time, uint8_t lights) {
    if (Sink) Line("lights %" PRIu64 " %x\n", time, lights);
}
