// The work of producing results from a full record: load a file with 65,535
// samples per battery, choose it, and write the table, the report and the
// graph picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "full_record.h"
#include "ktgraph.h"
#include "language.h"
#include "report.h"

namespace fs = std::filesystem;

namespace {

struct FullRecord {
    fs::path dir;
    fs::path file;

    FullRecord() {
        std::string tmpl = (fs::temp_directory_path() / "kt_record_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        dir = tmpl;
        file = dir / "Discharge.ktg";
        TKTgraph g;
        FillFullRecord(g);
        TProgramState state{};
        if (!g.SaveRecord(file, state, 0)) {
            std::abort();
        }
    }
    ~FullRecord() { fs::remove_all(dir); }
};

FullRecord& Fixture() {
    static FullRecord f;
    return f;
}

void BM_LoadRecord(benchmark::State& state) {
    const fs::path file = Fixture().file;
    for (auto _ : state) {
        kt::LoadedRecord rec = kt::LoadRecordFile(file);
        benchmark::DoNotOptimize(rec.Graph.Count1);
    }
}
BENCHMARK(BM_LoadRecord)->Unit(benchmark::kMillisecond);

void BM_LoadChooseAndWriteTable(benchmark::State& state) {
    const fs::path file = Fixture().file;
    const fs::path table = Fixture().dir / "Discharge.csv";
    for (auto _ : state) {
        const kt::LoadedRecord first = kt::LoadRecordFile(file);
        const kt::LoadedRecord second = kt::LoadRecordFile(file);
        const kt::LoadedRecord& rec =
            kt::ChooseRecord(first, &second) == kt::RecordChoice::Second ? second : first;
        rec.Graph.ComputeRates();
        if (!rec.Graph.SaveTable(table)) {
            state.SkipWithError("table not written");
        }
    }
}
BENCHMARK(BM_LoadChooseAndWriteTable)->Unit(benchmark::kMillisecond);

void BM_TableText(benchmark::State& state) {
    const kt::LoadedRecord rec = kt::LoadRecordFile(Fixture().file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rec.Graph.TableText(","));
    }
}
BENCHMARK(BM_TableText)->Unit(benchmark::kMillisecond);

// Everything `ktpro-cli results` does for two full record files.
void BM_FullResults(benchmark::State& state) {
    const fs::path file = Fixture().file;
    const fs::path dir = Fixture().dir;
    for (auto _ : state) {
        const kt::LoadedRecord first = kt::LoadRecordFile(file);
        const kt::LoadedRecord second = kt::LoadRecordFile(file);
        const kt::LoadedRecord& rec =
            kt::ChooseRecord(first, &second) == kt::RecordChoice::Second ? second : first;
        kt::UseRecordGraphSize(rec);
        TKTgraph graph = rec.Graph;
        graph.ComputeRates();
        const std::uint32_t total = graph.RunningTime();
        const kt::report::ReportFacts facts = kt::report::CurrentFacts(TLanguage{}, std::nullopt);
        const bool ok = kt::report::WriteReport(dir / "Report.html", kt::report::kReportTitle,
                                                rec.State, total, true, facts) &&
                        (graph.Draw(total), graph.SavePicture(dir / "Discharge.gif")) &&
                        graph.SaveTable(dir / "Discharge.csv");
        if (!ok) {
            state.SkipWithError("results not written");
        }
    }
}
BENCHMARK(BM_FullResults)->Unit(benchmark::kMillisecond);

void BM_SaveRecord(benchmark::State& state) {
    const kt::LoadedRecord rec = kt::LoadRecordFile(Fixture().file);
    TKTgraph g = rec.Graph;
    const fs::path out = Fixture().dir / "_Discharge.ktg";
    for (auto _ : state) {
        if (!g.SaveRecord(out, rec.State, 0)) {
            state.SkipWithError("record not written");
        }
    }
}
BENCHMARK(BM_SaveRecord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
