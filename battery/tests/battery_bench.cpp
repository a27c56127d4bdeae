// Cost of the frequent exports on a fixture tree (each call is a complete
// lookup, open, read and close of the power-supply folders).
#include "KTbattery.h"
#include "sysfs_tree.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GetBatteryInfo(benchmark::State& state) {
    SysfsTree tree("two_batteries");
    TBatteryInfo info;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KT_GetBatteryInfo(0, &info));
    }
}
BENCHMARK(BM_GetBatteryInfo);

void BM_GetBatteryLifePercent(benchmark::State& state) {
    SysfsTree tree("two_batteries");
    uint8_t percent;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KT_GetBatteryLifePercent(0, &percent));
    }
}
BENCHMARK(BM_GetBatteryLifePercent);

void BM_CalculateResultTime(benchmark::State& state) {
    SysfsTree tree("two_batteries");
    int32_t total;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KT_CalculateResultTime(1800000, &total));
    }
}
BENCHMARK(BM_CalculateResultTime);

} // namespace

BENCHMARK_MAIN();
