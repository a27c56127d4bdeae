// The results' picture and page for the longest record: 65,535 samples per
// battery (182 hours at one sample every ten seconds).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap24.h"
#include "gif_writer.h"
#include "graph_draw.h"
#include "report.h"

namespace {

std::vector<TBatterySample> LongDischarge(int startCharge) {
    std::vector<TBatterySample> s;
    for (int i = 0; i < 65535; ++i) {
        // The division drops the fraction, so the charge never quite reaches zero: at i = 65534
        // and a start of 100 the loss is 6553400 / 65535 = 99, which leaves 1.
        const int charge =
            startCharge - static_cast<int>(static_cast<long long>(i) * startCharge / 65535);
        // The last sample lies at 655340000 / 60000.0, about 10922.3 minutes, and the int product
        // still fits. Rates run from -9000 to -13999 and are stored as unsigned.
        s.push_back({static_cast<float>(i * 10000 / 60000.0), charge,
                     static_cast<std::uint32_t>(-9000 - i % 5000)});
    }
    return s;
}

// A function-local static is filled on the first call and then handed out by reference, so
// repeated draws do not rebuild the samples.
const std::vector<TBatterySample>& First() {
    static const auto s = LongDischarge(100);
    return s;
}
const std::vector<TBatterySample>& Second() {
    static const auto s = LongDischarge(80);
    return s;
}
// Milliseconds at the last sample, index 65534 and not the count 65535, so that the time axis ends
// where the curves do.
constexpr std::uint32_t kElapsed = 65534u * 10000u;

std::filesystem::path TempFolder() {
    static const std::filesystem::path dir = [] {
        // mkdtemp writes the final name into this buffer, so it needs a modifiable string; the
        // returned pointer is copied into a path before the string goes away.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kt-graph-bench-XXXXXX").string();
        return std::filesystem::path(mkdtemp(tmpl.data()));
    }();
    return dir;
}

void BM_Draw(benchmark::State& state) {
    kt::graph::Bitmap24 bmp(600, 420);
    for (auto _ : state) {
        kt::graph::Draw(bmp, First(), Second(), kElapsed);
        benchmark::DoNotOptimize(bmp.Pixels().data());
    }
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

void BM_EncodeGif(benchmark::State& state) {
    kt::graph::Bitmap24 bmp(600, 420);
    kt::graph::Draw(bmp, First(), Second(), kElapsed);
    std::string bytes;
    for (auto _ : state) {
        kt::graph::EncodeGif(bmp, bytes, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_EncodeGif)->Unit(benchmark::kMillisecond);

void BM_WriteReport(benchmark::State& state) {
    TProgramState s{};
    s.Battery1.Present = 1;
    s.Battery2.Present = 1;
    kt::report::ReportFacts facts;
    facts.minRate = -14000;
    const auto file = TempFolder() / "Report.html";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            kt::report::WriteReport(file, kt::report::kReportTitle, s, kElapsed, true, facts));
    }
}
BENCHMARK(BM_WriteReport)->Unit(benchmark::kMillisecond);

// What the results processing does with the picture and the page.
void BM_DrawSaveGifAndReport(benchmark::State& state) {
    TProgramState s{};
    s.Battery1.Present = 1;
    s.Battery2.Present = 1;
    const auto folder = TempFolder();
    for (auto _ : state) {
        // A new picture each time puts its allocation into the measurement and gives Draw a fresh
        // pen, unlike BM_Draw, which reuses one bitmap.
        kt::graph::Bitmap24 bmp(600, 420);
        kt::report::WriteReport(folder / "Report.html", kt::report::kReportTitle, s, kElapsed, true,
                                {});
        kt::graph::Draw(bmp, First(), Second(), kElapsed);
        kt::graph::SaveGif(bmp, (folder / "Discharge.gif").string(), nullptr);
    }
}
BENCHMARK(BM_DrawSaveGifAndReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark that writes there. If a filter ran none of those, this call
    // first creates the folder and then removes it.
    std::filesystem::remove_all(TempFolder());
    return 0;
}
