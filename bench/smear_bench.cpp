// The per-frame passes over the depth buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "render/credit_roll.h"
#include "render/depth_buffer.h"
#include "render/glyph.h"
#include "render/heap.h"
#include "render/star_field.h"
#include "show/start_up.h"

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

// The plain loop the pass matches byte for byte.
void BM_PlainSmearPass(benchmark::State& state) {
    FillWithTrails();
    for (auto _ : state) {
        PlainSmearPass(DepthBuffer);
        benchmark::DoNotOptimize(DepthBuffer[32000]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SmearBytes);
}
BENCHMARK(BM_PlainSmearPass);

// What a naive loop cannot beat: a loop with the same serial dependence (each
// byte's result feeds the next), over the same bytes. BM_SmearPass is measured
// against it.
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

// Depth buffers as the credit roll leaves them, taken every eighth frame of a
// line zooming in over a landed one: wide areas settled just short of the
// far end, where bytes keep their values, and the trails of lines and stars.
const std::vector<std::vector<uint8_t>>& RollBuffers() {
    static const std::vector<std::vector<uint8_t>> buffers = [] {
        HostOptions options;
        options.fps = 0;
        StartHeadless(options);
        PrepareGraphics();
        std::vector<std::vector<uint8_t>> taken;
        for (uint32_t z = 250; z >= 15; --z) {
            ProjectRows(4, static_cast<uint8_t>(z));
            DrawTextLine("presents", -32, static_cast<uint8_t>(z));
            ProjectRows(16, 15);
            DrawTextLine("KORVEL", -24, 15);
            DrawStars();
            AdvanceStars();
            if (z % 8 == 0) taken.emplace_back(DepthBuffer, DepthBuffer + DepthBufferBytes);
            SmearPass();
        }
        return taken;
    }();
    return buffers;
}

// The pass on those buffers; copying a buffer in is left out of the time.
template <void (*Pass)()>
void SmearOnRollBuffers(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>>& buffers = RollBuffers();
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(DepthBuffer, buffers[next].data(), DepthBufferBytes);
        next = (next + 1) % buffers.size();
        state.ResumeTiming();
        Pass();
        benchmark::DoNotOptimize(DepthBuffer[32000]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SmearBytes);
}
void PlainPassOnDepthBuffer() { PlainSmearPass(DepthBuffer); }
BENCHMARK_TEMPLATE(SmearOnRollBuffers, SmearPass)->Name("BM_SmearPassOnRollBuffers");
BENCHMARK_TEMPLATE(SmearOnRollBuffers, PlainPassOnDepthBuffer)->Name("BM_PlainSmearPassOnRollBuffers");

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
