// The writes every output file shares on every system (output_file.h): a
// buffer, every write checked and given up when the run is cut short, bytes
// rewritten at an offset, the file made whole; and the wording of a failure.
// Making, placing and abandoning the file are the system's (output_file_posix.cpp,
// output_file_windows.cpp).

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/output_file_system.h"
#include "machine/platform/descriptors.h"
#include "machine/platform/positioned_io.h"

namespace {
constexpr size_t BufferBytes = 64 * 1024;

bool (*CutShort)() = nullptr;

bool WasCutShort() { return CutShort != nullptr && CutShort(); }

// At the descriptor's own position, or at *at (moved on) for a rewrite.
bool WriteAll(OutputFile& file, int fd, const uint8_t* data, size_t size, uint64_t* at = nullptr) {
    while (size > 0) {
        if (WasCutShort()) return FailOutput(file, "the run was stopped before it was written");
        const int64_t n = at != nullptr ? WriteAt(fd, data, size, *at) : WriteHere(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return FailOutput(file, n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<size_t>(n);
        if (at != nullptr) *at += static_cast<uint64_t>(n);
    }
    return true;
}
}  // namespace

bool FailOutput(OutputFile& file, const std::string& reason) {
    if (file.error.empty()) file.error = WriteFailure(file.path, reason);
    return false;
}
bool FailOutput(OutputFile& file, int error) { return FailOutput(file, std::strerror(error)); }

std::string WriteFailure(const std::string& path, const std::string& reason) {
    return MessageStart() + "cannot write " + Shown(path) + ": " + reason;
}

void SetOutputsCutShort(bool (*cutShort)()) { CutShort = cutShort; }

bool OutputOpen(const OutputFile& file) { return file.fd >= 0 && !file.whole; }
bool OutputStaged(const OutputFile& file) { return file.whole && file.kind != OutputKind::Closed; }

bool WriteOutput(OutputFile& file, const void* data, size_t size) {
    if (file.fd < 0 || file.whole || !file.error.empty()) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (file.buffer.size() + size > BufferBytes) {
        if (!FlushOutput(file)) return false;
        if (size >= BufferBytes) return WriteAll(file, file.fd, bytes, size);
    }
    file.buffer.insert(file.buffer.end(), bytes, bytes + size);
    return true;
}

bool FlushOutput(OutputFile& file) {
    if (file.fd < 0 || !file.error.empty()) return false;
    const bool ok = WriteAll(file, file.fd, file.buffer.data(), file.buffer.size());
    file.buffer.clear();
    return ok;
}

bool RewriteOutput(OutputFile& file, const void* data, size_t size, uint64_t offset) {
    if (file.fd < 0 || !file.seekable || !FlushOutput(file)) return false;
    uint64_t at = static_cast<uint64_t>(file.start) + offset;
    return WriteAll(file, file.fd, static_cast<const uint8_t*>(data), size, &at);
}

bool StageOutput(OutputFile& file) {
    if (file.whole) return file.error.empty();
    if (file.fd < 0 || !FlushOutput(file)) return false;
    file.whole = true;
    return true;
}

bool FinishOutput(OutputFile& file) { return StageOutput(file) && PlaceOutput(file); }
