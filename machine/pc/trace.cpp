#include "machine/pc/trace.h"

#include <cinttypes>
#include <cstdio>

#include "machine/machine.h"

namespace {
std::FILE* TraceFile = nullptr;
}

bool TraceOpen(const char* path) {
    TraceClose();
    TraceFile = std::fopen(path, "w");
    return TraceFile != nullptr;
}

bool TraceActive() { return TraceFile != nullptr; }

void TraceClose() {
    if (TraceFile != nullptr) std::fclose(TraceFile);
    TraceFile = nullptr;
}

void TraceFrame(uint64_t number, uint64_t time, uint32_t crc) {
    if (TraceFile) std::fprintf(TraceFile, "frame %" PRIu64 " %" PRIu64 " %08" PRIx32 "\n", number, time, crc);
}

void TraceRandomSample(uint16_t offset, uint8_t value) {
    if (TraceFile) std::fprintf(TraceFile, "random %04x %02x\n", offset, value);
}

void TraceFrameStep(std::string_view step) {
    if (!TraceFile) return;
    std::fputs("step ", TraceFile);
    std::fwrite(step.data(), 1, step.size(), TraceFile);
    std::fputc('\n', TraceFile);
}

void TracePort(uint64_t time, uint16_t port, uint8_t value) {
    if (TraceFile) std::fprintf(TraceFile, "port %" PRIu64 " %03x %02x\n", time, port, value);
}

void TraceText(uint64_t time, uint8_t row, uint8_t column, uint8_t attribute, std::string_view text) {
    if (!TraceFile) return;
    std::fprintf(TraceFile, "text %" PRIu64 " %u %u %02x ", time, row, column, attribute);
    std::fwrite(text.data(), 1, text.size(), TraceFile);
    std::fputc('\n', TraceFile);
}

void TraceMode(uint64_t time, bool graphics) {
    if (TraceFile) std::fprintf(TraceFile, "mode %" PRIu64 " %s\n", time, graphics ? "graphics" : "text");
}

void TracePalette(uint64_t time, uint8_t first, uint16_t count) {
    if (TraceFile) std::fprintf(TraceFile, "palette %" PRIu64 " %u %u\n", time, first, count);
}

void TraceOpenFile(uint64_t time, std::string_view name, uint8_t code) {
    if (!TraceFile) return;
    std::fprintf(TraceFile, "open %" PRIu64 " ", time);
    std::fwrite(name.data(), 1, name.size(), TraceFile);
    std::fprintf(TraceFile, " %u\n", code);
}

void TraceExit(uint64_t time, uint8_t code) {
    if (TraceFile) std::fprintf(TraceFile, "exit %" PRIu64 " %u\n", time, code);
}

void TraceFlags(uint64_t time, uint16_t flags) {
    if (TraceFile) std::fprintf(TraceFile, "flags %" PRIu64 " %04x\n", time, flags);
}

void TraceFlush(uint64_t time, uint8_t discarded) {
    if (TraceFile) std::fprintf(TraceFile, "flush %" PRIu64 " %u\n", time, discarded);
}

void TraceLights(uint64_t time, uint8_t lights) {
    if (TraceFile) std::fprintf(TraceFile, "lights %" PRIu64 " %x\n", time, lights);
}
