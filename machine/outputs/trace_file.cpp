#include "machine/outputs/trace_file.h"

#include "machine/outputs/output_file.h"
#include "machine/pc/trace.h"

namespace {
OutputFile Trace;

void WriteLine(const char* line, size_t length) { WriteOutput(Trace, line, length); }
}  // namespace

bool TraceOpen(const std::string& path, std::string& error) {
    TraceClose();
    if (!OpenOutput(Trace, path)) {
        error = Trace.error;
        return false;
    }
    SetTraceSink(WriteLine);
    return true;
}

bool TraceOpen(const char* path) {
    std::string ignored;
    return TraceOpen(std::string(path), ignored);
}

void FlushTrace() {
    if (OutputOpen(Trace)) FlushOutput(Trace);
}

const std::string& TraceError() { return Trace.error; }

bool TraceClose(std::string& error) {
    SetTraceSink(nullptr);
    if (!OutputOpen(Trace)) return true;
    if (FinishOutput(Trace)) return true;
    error = Trace.error;
    return false;
}

void TraceClose() {
    std::string ignored;
    TraceClose(ignored);
}

void AbandonTrace() {
    SetTraceSink(nullptr);
    AbandonOutput(Trace);
}
