// The credit roll: one whole frame, and one pass of the credit list on the
// headless machine as fast as it goes.
#include <benchmark/benchmark.h>

#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "show/start_up.h"
#include "render/credit_roll.h"
#include "render/depth_buffer.h"
#include "render/glyph.h"
#include "render/star_field.h"
#include "show/credit_list.h"

namespace {
void StartUnpaced() {
    HostOptions options;
    options.fps = 0;
    StartHeadless(options);
    PrepareGraphics();
}

// A group frame with its three lines at the depth given: present, stars,
// glyphs and smear, on a buffer full of trails from the frames before.
void BM_WholeFrame(benchmark::State& state) {
    StartUnpaced();
    const uint8_t z = static_cast<uint8_t>(state.range(0));
    const auto frame = [z] {
        ProjectRows(-8, z);
        DrawTextLine("KORVEL", -24, z);
        ProjectRows(4, z);
        DrawTextLine("presents", -32, z);
        ProjectRows(16, z);
        DrawTextLine("QUILMAR", -28, z);
        SmearPass();
        PresentFrame();
        DrawStars();
        AdvanceStars();
    };
    for (int i = 0; i < 100; ++i) frame();
    for (auto _ : state) frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeFrame)->Arg(15)->Arg(50)->Arg(250);

// One line of glyphs at the depth given, in the middle slot: at 15 a landed
// line, at 2 a line rushing past, most of it off the picture.
void BM_TextLine(benchmark::State& state) {
    StartUnpaced();
    const uint8_t z = static_cast<uint8_t>(state.range(0));
    ProjectRows(4, z);
    for (auto _ : state) DrawTextLine("Evangelos", -36, z);
    state.counters["lines"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextLine)->Arg(2)->Arg(15)->Arg(50)->Arg(250);

// All 45 lines, 13,425 frames; the fps counter is frames per second.
void BM_PassOfTheList(benchmark::State& state) {
    StartUnpaced();
    const uint64_t first = Vga.framesPresented;
    for (auto _ : state)
        for (const std::string_view line : CreditList) ShowLine(line);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(Vga.framesPresented - first), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PassOfTheList)->Unit(benchmark::kMillisecond)->MinTime(3.0);
}  // namespace
