// The processor score's loop per round, with the x87 instructions it uses
// and, beside it, the same loop on the C library's long double routines,
// whose slow paths for huge arguments the score must not measure.
#include "processor_series.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void LibmSeries(std::uint32_t lastRound, float* a) {
    for (std::uint32_t j = 0; j <= lastRound; ++j) {
        for (int k = 0; k < 1024; ++k) {
            a[k] = static_cast<float>(k * static_cast<int>(j));
        }
        for (int k = 0; k < 1024; ++k) {
            const long double x = static_cast<long double>(a[1023 - k]) / 20.0L * a[k];
            a[k] = static_cast<float>(std::sqrt(std::sin(x) + j * std::cos(x)));
        }
    }
}

// Rounds late in the series, where the arguments are largest.
constexpr std::uint32_t kRounds = 200;

void BM_ProcessorSeriesX87(benchmark::State& state) {
    float a[1024];
    for (auto _ : state) {
        kt::sysinfo::RunProcessorSeries(kRounds, a);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * (kRounds + 1) * 1024);
}
BENCHMARK(BM_ProcessorSeriesX87)->Unit(benchmark::kMillisecond);

void BM_ProcessorSeriesLibm(benchmark::State& state) {
    float a[1024];
    for (auto _ : state) {
        LibmSeries(kRounds, a);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * (kRounds + 1) * 1024);
}
BENCHMARK(BM_ProcessorSeriesLibm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
