// The music's costs: rendering the tune's audio with each FM core (as a
// multiple of real time), and one row step of the player on the tick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "machine/pc/fm_chip.h"
#include "machine/run/run.h"
#include "machine/pc/pc_core.h"
#include "music/fm_driver.h"
#include "music/pattern_player.h"
#include "music/song_state.h"
#include "project_facts.h"

namespace {
constexpr double PassSeconds = 192;

// Starts a machine with the tune loaded and playing; the song file lies beside the programs.
void StartTune(FmCore core) {
    const std::string song = SONG_FILE;
    if (chdir(song.substr(0, song.rfind('/')).c_str()) != 0) std::abort();
    HostOptions options;
    options.fmCore = static_cast<uint8_t>(core);
    StartHeadless(options);
    std::memset(&Song, 0, sizeof Song);
    if (LoadSong(SongFileName) != 0) std::abort();
    StartPlayer();
}

void BM_RenderOnePassOfTheTune(benchmark::State& state) {
    const auto core = static_cast<FmCore>(state.range(0));
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(PassSeconds * FmSampleRate) + 1024);
    for (auto _ : state) {
        state.PauseTiming();
        StartTune(core);
        // The whole pass's register writes wait in the queue.
        const uint64_t end = static_cast<uint64_t>(PassSeconds * PitHz);
        AdvanceRunTo(end);
        samples.clear();
        state.ResumeTiming();
        RenderFmAudio(end, samples);
        benchmark::DoNotOptimize(samples.data());
    }
    StopPlayer();
    state.counters["x_realtime"] =
        benchmark::Counter(PassSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOnePassOfTheTune)
    ->ArgName("core")
    ->Arg(static_cast<int>(FmCore::Mame))
    ->Arg(static_cast<int>(FmCore::Ken))
    ->Arg(static_cast<int>(FmCore::Nuked))
    ->Arg(static_cast<int>(FmCore::Woody))
    ->Unit(benchmark::kMillisecond);

// Two ticks: one that only counts and chains, one with a row step of the tune.
void BM_RowStep(benchmark::State& state) {
    StartTune(FmCore::Mame);
    int64_t steps = 0;
    for (auto _ : state) {
        WaitForInterrupt();
        WaitForInterrupt();
        if (++steps % 1024 == 0) {
            state.PauseTiming();
            SkipFmAudio(MachineClock());  // nobody listens here
            state.ResumeTiming();
        }
    }
    StopPlayer();
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_RowStep);
}  // namespace
