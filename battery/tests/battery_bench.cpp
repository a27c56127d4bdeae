// Cost of the frequent exports on a fixture tree (each call is a complete
// lookup, open, read and close of the power-supply folders).
#include "KTbattery.h"
#include "sysfs_tree.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void BM_GetBatteryInfo(benchmark::State& state) {
    SysfsTree tree("two_batteries");
    TBatteryInfo info;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KT_GetBatteryInfo(0, &info));
    }
}
BENCHMARK(BM_GetBatteryInfo);

// The floor for the record call: the root listed once and each file it
// needs (the missing ones included) opened, read and closed once, with
// nothing parsed. BM_GetBatteryInfo over this is the library's own cost.
void BM_PlainReadOfTheRecordFiles(benchmark::State& state) {
    SysfsTree tree("two_batteries");
    static constexpr const char* kFiles[] = {
        "AC/type", "AC/online", "BAT1/type", "BAT0/type", "BAT0/scope", "BAT0/present",
        "BAT0/energy_full_design", "BAT0/energy_full", "BAT0/charge_behaviour",
        "BAT0/technology", "BAT0/cycle_count", "BAT0/model_name", "BAT0/manufacturer",
        "BAT0/serial_number", "BAT0/status", "BAT0/capacity_level", "BAT0/energy_now",
        "BAT0/voltage_now", "BAT0/power_now",
    };
    char buf[4096];
    for (auto _ : state) {
        const int root = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = ::fdopendir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
        while (const dirent* e = ::readdir(dir)) {
            benchmark::DoNotOptimize(e);
        }
        ::closedir(dir);
        for (const char* file : kFiles) {
            const int fd = ::openat(root, file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                benchmark::DoNotOptimize(::read(fd, buf, sizeof buf));
                ::close(fd);
            }
        }
        ::close(root);
    }
}
BENCHMARK(BM_PlainReadOfTheRecordFiles);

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
