// The FM chip: the port protocol on the main flow's side, a queue of stamped
// register writes, and the emulation core that renders them into samples.
//
// Two locks: `Queue.lock` guards the pending writes and is held only to push
// or take a few; `Render.lock` guards the emulation core, which is touched by
// RenderFmAudio and ResetFmChip alone. A register write enters the queue whole
// (index and data together), so no pair can be split however the threads run.
#include "machine/pc/fm_chip.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "machine/pc/pc_core.h"

namespace {
struct StampedWrite {
    uint64_t time;
    uint8_t reg;
    uint8_t value;
};

// The main flow's side: only the program's thread touches it.
struct PortSide {
    FmChipSetup setup;
    FmWriteListener listener = nullptr;
    uint8_t index = 0;
    uint8_t registers[256] = {};
};
PortSide Ports;

struct WriteQueue {
    std::mutex lock;
    std::vector<StampedWrite> pending;
};
WriteQueue Queue;

struct RenderSide {
    std::mutex lock;
    std::unique_ptr<Copl> core;
    bool stereoCore = false;     // Nuked renders two channels, which are mixed down
    uint64_t samplesRendered = 0;
    std::vector<StampedWrite> taken;
    std::vector<int16_t> scratch;
};
RenderSide Render;

}  // namespace

const FmCoreRow FmCores[4] = {
    {FmCore::Mame, "mame", "MAME's model of the YM3812 chip the show was written for (the default)"},
    {FmCore::Ken, "ken", "Ken Silverman's emulator of the same chip, an older and lighter one"},
    {FmCore::Nuked, "nuked", "Nuked OPL3, an exact model of the chip's later, bigger brother"},
    {FmCore::Woody, "woody", "DOSBox's OPL3 emulator"},
};

namespace {
std::unique_ptr<Copl> MakeCore(FmCore core) {
    switch (core) {
        case FmCore::Ken: return std::make_unique<CKemuopl>(FmSampleRate, true, false);
        case FmCore::Nuked: return std::make_unique<CNemuopl>(FmSampleRate);
        case FmCore::Woody: return std::make_unique<CWemuopl>(FmSampleRate, true, false);
        case FmCore::Mame: break;
    }
    return std::make_unique<CEmuopl>(FmSampleRate, true, false);
}

void Enqueue(uint8_t reg, uint8_t value, uint64_t time) {
    Ports.registers[reg] = value;
    if (Ports.listener != nullptr) Ports.listener(reg, value, time);
    const std::lock_guard<std::mutex> guard(Queue.lock);
    Queue.pending.push_back({time, reg, value});
}

// The first sample at or after machine time t.
uint64_t SampleAt(uint64_t t) { return (t + TimerCyclesPerFmSample - 1) / TimerCyclesPerFmSample; }

// Renders `count` samples onto the end of out; Render.lock is held.
void Generate(uint64_t count, std::vector<int16_t>& out) {
    constexpr uint64_t Chunk = 1024;
    while (count > 0) {
        const uint64_t n = std::min(count, Chunk);
        Render.scratch.assign(n * (Render.stereoCore ? 2 : 1), 0);
        Render.core->update(Render.scratch.data(), static_cast<int>(n));
        if (Render.stereoCore) {
            for (uint64_t i = 0; i < n; ++i)
                out.push_back(static_cast<int16_t>((Render.scratch[2 * i] + Render.scratch[2 * i + 1]) / 2));
        } else {
            out.insert(out.end(), Render.scratch.begin(), Render.scratch.end());
        }
        Render.samplesRendered += n;
        count -= n;
    }
}
}  // namespace

void SetFmChipSetup(const FmChipSetup& setup) { Ports.setup = setup; }
void SetFmWriteListener(FmWriteListener listener) { Ports.listener = listener; }

void ResetFmChip() {
    const std::lock_guard<std::mutex> renderGuard(Render.lock);
    {
        const std::lock_guard<std::mutex> queueGuard(Queue.lock);
        Queue.pending.clear();
    }
    const PortSide kept = Ports;
    Ports = PortSide{};
    Ports.setup = kept.setup;
    Ports.listener = kept.listener;
    const FmChipSetup setup = Ports.setup;
    Render.core = MakeCore(setup.core);
    Render.core->init();
    Render.stereoCore = setup.core == FmCore::Nuked;
    Render.samplesRendered = 0;
    if (setup.waveSelectOn) Enqueue(0x01, 0x20, 0);
}

uint8_t FmRegister(uint8_t index) { return Ports.registers[index]; }

void FmPortWrite(uint16_t port, uint8_t value, uint64_t time) {
    if (port == 0x388)
        Ports.index = value;
    else
        Enqueue(Ports.index, value, time);
}

uint8_t FmPortRead(uint16_t port) {
    (void)port;
    return 0x06;  // a YM3812 with its timers idle
}

size_t RenderFmAudio(uint64_t time, std::vector<int16_t>& out) {
    const std::lock_guard<std::mutex> renderGuard(Render.lock);
    const size_t before = out.size();
    if (!Render.core) return 0;
    const uint64_t end = SampleAt(time);
    {
        // Take the writes due before the end; the main flow may go on queueing meanwhile.
        const std::lock_guard<std::mutex> queueGuard(Queue.lock);
        auto due = Queue.pending.begin();
        while (due != Queue.pending.end() && SampleAt(due->time) < end) ++due;
        Render.taken.assign(Queue.pending.begin(), due);
        Queue.pending.erase(Queue.pending.begin(), due);
    }
    for (const StampedWrite& w : Render.taken) {
        const uint64_t at = SampleAt(w.time);
        if (at > Render.samplesRendered) Generate(at - Render.samplesRendered, out);
        Render.core->write(w.reg, w.value);
    }
    if (end > Render.samplesRendered) Generate(end - Render.samplesRendered, out);
    return out.size() - before;
}

uint64_t FmSamplesRendered() {
    const std::lock_guard<std::mutex> renderGuard(Render.lock);
    return Render.samplesRendered;
}

void SkipFmAudio(uint64_t time) {
    const std::lock_guard<std::mutex> renderGuard(Render.lock);
    const uint64_t end = SampleAt(time);
    const std::lock_guard<std::mutex> queueGuard(Queue.lock);
    auto due = Queue.pending.begin();
    while (due != Queue.pending.end() && SampleAt(due->time) < end) ++due;
    Queue.pending.erase(Queue.pending.begin(), due);
    Render.samplesRendered = std::max(Render.samplesRendered, end);
}
