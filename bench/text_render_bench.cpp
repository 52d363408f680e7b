// The text screen turned into dots, as a live window would do it every frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "machine/monitor/text_render.h"
#include "tests/support/test_entries.h"

namespace {
// Times how long the full screen of 80 by 25 cells takes to become RGB dots. SetTextMode clears
// the cells, so the spread of characters and attributes goes in after it. Each iteration passes a
// time one seventieth of a second later, as successive frames would.
void BM_TextScreenToRgb(benchmark::State& state) {
    StartHeadless(HostOptions{});
    SetTextMode();
    for (uint32_t row = 0; row < TextRows; ++row)
        for (uint32_t column = 0; column < TextColumns; ++column)
            TextConsole.cells[row][column] = static_cast<uint16_t>((row * 80 + column) * 40503u);
    std::vector<uint8_t> rgb(TextDotsWide * TextDotsHigh * 3);
    uint64_t time = 0;
    for (auto _ : state) {
        TextScreenToRgb(time, rgb.data());
        time += PitHz / 70;
        benchmark::DoNotOptimize(rgb[1000]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TextScreenToRgb);
}  // namespace
