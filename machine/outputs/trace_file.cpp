/*
 * Joins the machine's trace sink to one output file: while a trace is open, each line goes
 * straight to WriteOutput. Closing stages the file, and PlaceTrace must come after that.
 */
#include "machine/outputs/trace_file.h"

#include "machine/outputs/output_file.h"
#include "machine/pc/trace.h"

namespace {
OutputFile Trace;

void WriteLine(const char* line, size_t length) { WriteOutput(Trace, line, length); }
}  // namespace

bool TraceOpen(const std::string& path, std::string& error) {
    AbandonTrace();
    if (!OpenOutput(Trace, path)) {
        error = Trace.error;
        return false;
    }
    SetTraceSink(WriteLine);
    return true;
}

void FlushTrace() {
    if (OutputOpen(Trace)) FlushOutput(Trace);
}

const std::string& TraceError() { return Trace.error; }

bool TraceClose(std::string& error) {
    // The sink is detached before the file is staged or abandoned, so no later line reaches it.
    SetTraceSink(nullptr);
    if (!OutputOpen(Trace)) return true;
    if (StageOutput(Trace)) return true;
    error = Trace.error;
    AbandonOutput(Trace);
    return false;
}

bool PlaceTrace(std::string& error) {
    if (PlaceOutput(Trace)) return true;
    error = Trace.error;
    return false;
}

void AbandonTrace() {
    SetTraceSink(nullptr);
    AbandonOutput(Trace);
}
