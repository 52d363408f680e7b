// The display drawn for a window or a picture: a credit-roll frame and the
// closing's text screen, scaled to the window's usual picture sizes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "machine/monitor/display.h"
#include "machine/pc/pc_core.h"
#include "machine/run/run.h"

namespace {
// A frame with a spread of colours on a graded palette, as the roll's trails give.
void FillGraphics(DisplayCopy& display) {
    display.mode = DisplayMode::Graphics;
    for (uint32_t i = 0; i < ScreenBytes; ++i) display.image[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    for (uint32_t i = 0; i < 256 * 3; ++i) display.palette[i] = static_cast<uint8_t>((i * 7) % 64);
}

void FillText(DisplayCopy& display) {
    display.mode = DisplayMode::Text;
    for (uint32_t row = 0; row < TextRows; ++row)
        for (uint32_t column = 0; column < TextColumns; ++column)
            display.cells[row][column] = static_cast<uint16_t>((row * 80 + column) * 40503u);
}

// Arguments: the picture's width and height, and 1 for the text screen.
void BM_DrawDisplayRows(benchmark::State& state) {
    static DisplayCopy display;
    if (state.range(2) != 0)
        FillText(display);
    else
        FillGraphics(display);
    const ScaledSize size{static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1))};
    std::vector<uint8_t> out(static_cast<size_t>(size.width) * size.height * 4);
    uint64_t time = 0;
    for (auto _ : state) {
        DrawDisplayRows(display, time, size, 0, size.height, PixelFormat::Xrgb32, out.data(), size.width * 4);
        time += PitHz / 70;
        benchmark::DoNotOptimize(out[1000]);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size.width * size.height * 4);
}
BENCHMARK(BM_DrawDisplayRows)
    ->Args({960, 720, 0})
    ->Args({1418, 1064, 0})
    ->Args({1440, 1080, 0})
    ->Args({960, 720, 1})
    ->Args({1418, 1064, 1});

// The floor under the scaling: the same bytes written into the picture, one
// ready row copied into every row of it (the store the scaling cannot avoid).
void BM_CopyReadyRows(benchmark::State& state) {
    const uint32_t width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
    std::vector<uint32_t> row(width, 0xFF123456u);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (auto _ : state) {
        for (uint32_t y = 0; y < height; ++y) std::memcpy(out.data() + static_cast<size_t>(y) * width * 4, row.data(), width * 4);
        benchmark::DoNotOptimize(out[1000]);
        ++row[0];
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_CopyReadyRows)->Args({960, 720})->Args({1418, 1064})->Args({1440, 1080});

// A frame as the recording hands it to the encoder (960x720, 4:2:0).
void BM_DrawDisplayYuv420(benchmark::State& state) {
    static DisplayCopy display;
    if (state.range(0) != 0)
        FillText(display);
    else
        FillGraphics(display);
    std::vector<uint8_t> planes(960 * 720 * 3 / 2);
    for (auto _ : state) {
        DrawDisplayYuv420(display, 0, 3, planes.data());
        benchmark::DoNotOptimize(planes[1000]);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawDisplayYuv420)->Arg(0)->Arg(1);
}  // namespace
