/*
 * Streams trace lines into one static file as the run produces them, through a sink registered on
 * opening; finishing and abandoning both unhook that sink before they touch the file.
 */
#include "machine/outputs/trace_file.h"

#include "machine/pc/trace.h"

namespace {
OutputFile Trace;

// The sink returns nothing, so a failed write shows only in Trace.error, which TraceFailure hands
// out.
void WriteLine(const char* line, size_t length) { WriteOutput(Trace, line, length); }
}  // namespace

int OpenTrace(const OutputRequest& request, std::string& error) {
    AbandonTrace(0);
    if (!OpenOutput(Trace, request.path)) {
        error = Trace.error;
        return -1;
    }
    SetTraceSink(WriteLine);
    return 0;
}

void FlushTrace() {
    if (OutputOpen(Trace)) FlushOutput(Trace);
}

std::string TraceFailure(int) { return Trace.error; }

bool FinishTrace(int, const OutputEnd&, std::string& error) {
    SetTraceSink(nullptr);
    if (StageOutput(Trace)) return true;
    error = Trace.error;
    return false;
}

bool PlaceTrace(int, std::string& said) {
    if (PlaceOutput(Trace)) return true;
    said = Trace.error;
    return false;
}

void AbandonTrace(int) {
    SetTraceSink(nullptr);
    AbandonOutput(Trace);
}

const OutputVerbs TraceOutput = {OpenTrace, FinishTrace, PlaceTrace, AbandonTrace, TraceFailure};
