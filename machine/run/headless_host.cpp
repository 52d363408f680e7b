// The headless host: the machine on virtual time, pictures drawn from the
// machine's own display, nobody watching.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/outputs/png_file.h"
#include "machine/run/run.h"
#include "machine/run/run_state.h"

namespace {
void NothingShown() {}
void NoPacing(uint64_t) {}
uint64_t NoRealTime() { return 0; }
bool HeadlessSnapshot(const std::string& path, std::string& error) {
    static DisplayCopy display;
    CopyDisplay(display);
    const uint32_t k = Run.options.snapshotScale;
    const ScaledSize size = DisplayPictureSize(display.mode, k);
    std::vector<uint8_t> rgb(static_cast<size_t>(size.width) * size.height * 3);
    DrawDisplay(display, MachineClock(), k, PixelFormat::Rgb24, rgb.data(), static_cast<size_t>(size.width) * 3);
    // Named, and said, at the run's finish.
    return WritePng(path, rgb.data(), size.width, size.height, error);
}
void HeadlessExit(ExitCode code) {
    std::fflush(nullptr);
    std::exit(code.value);
}
void NothingEnded() {}
}  // namespace

// The entries go by position: NothingShown and NothingEnded have the same type, so swapping them
// would still compile.
const HostTable HeadlessHost = {NothingShown, NoPacing, NoRealTime, HeadlessSnapshot, NothingEnded, HeadlessExit};
