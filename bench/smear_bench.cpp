// The per-frame passes over the depth buffer.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "render/depth_buffer.h"
#include "render/glyph.h"
#include "render/heap.h"
#include "render/star_field.h"

namespace {
void FillWithTrails() {
    DepthBuffer = HeapStart();
    for (uint32_t o = 0; o < DepthBufferBytes; ++o) DepthBuffer[o] = static_cast<uint8_t>(1 + (o * 7919u) % 255);
}

void BM_SmearPass(benchmark::State& state) {
    FillWithTrails();
    for (auto _ : state) {
        SmearPass();
        benchmark::DoNotOptimize(DepthBuffer[32000]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SmearBytes);
}
BENCHMARK(BM_SmearPass);

// The bound the pass cannot beat: a loop with the same serial dependence
// (each byte's result feeds the next), over the same bytes.
void BM_SerialChainBound(benchmark::State& state) {
    FillWithTrails();
    for (auto _ : state) {
        uint8_t* const b = DepthBuffer;
        uint32_t left = b[0xFFFF];
        for (uint32_t o = 0; o < SmearBytes; ++o) {
            const uint32_t value = ((left + b[o]) >> 1) + 1;
            b[o] = static_cast<uint8_t>(value);
            left = value;
        }
        benchmark::DoNotOptimize(DepthBuffer[32000]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SmearBytes);
}
BENCHMARK(BM_SerialChainBound);

// Present, stars and smear, as a frame without glyphs.
void BM_FramePasses(benchmark::State& state) {
    HostOptions options;
    options.fps = 0;
    StartHeadless(options);
    FillSlotRows();
    FillWithTrails();
    SeedStars();
    for (auto _ : state) {
        PresentFrame();
        DrawStars();
        AdvanceStars();
        SmearPass();
    }
}
BENCHMARK(BM_FramePasses);
}  // namespace
