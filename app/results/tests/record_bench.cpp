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

// The shared input of the benchmarks: a fresh temporary folder holding one saved full record. The
// constructor aborts when the folder or the record can't be made, since there would be nothing to
// measure.
struct FullRecord {
    fs::path dir;
    fs::path file;

    FullRecord() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string; afterwards tmpl holds the name of the folder that was made.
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
    // The benchmarks put their outputs below dir too, so this removes those along with the record.
    ~FullRecord() { fs::remove_all(dir); }
};

// Built on the first call and destroyed at program exit. The benchmarks call it before their timed
// loops, so filling and saving the record is not counted.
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

// Loads the same file twice, in place of the two candidate files a session leaves, so that both
// loads and the choice are part of the time.
void BM_LoadChooseAndWriteTable(benchmark::State& state) {
    const fs::path file = Fixture().file;
    const fs::path table = Fixture().dir / "Discharge.csv";
    for (auto _ : state) {
        const kt::LoadedRecord first = kt::LoadRecordFile(file);
        const kt::LoadedRecord second = kt::LoadRecordFile(file);
        const kt::LoadedRecord& rec =
            kt::ChooseRecord(first, &second) == kt::RecordChoice::Second ? second : first;
        // Puts its results in the program-wide MinRate, MaxRate and AvgRate, so it can run on a
        // const record.
        rec.Graph.ComputeRates();
        if (!rec.Graph.SaveTable(table)) {
            // The loop ends after this pass, and the benchmark is reported as failed instead of
            // giving a time for work that was not done.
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
        // LoadRecordFile leaves the program-wide graph size alone, so the chosen record's size is
        // put in force here, ahead of the report and the drawing.
        kt::UseRecordGraphSize(rec);
        // Drawing needs a graph that can change, and rec is const. The copy is inside the loop and
        // so is part of the measured time.
        TKTgraph graph = rec.Graph;
        graph.ComputeRates();
        const std::uint32_t total = graph.RunningTime();
        const kt::report::ReportFacts facts = kt::report::CurrentFacts(TLanguage{}, std::nullopt);
        // The chain stops at the first failure. The comma expression drops Draw's result and
        // yields SavePicture's, which keeps the drawing ahead of the save.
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
    // A different name from the fixture's Discharge.ktg, which the loading benchmarks read and
    // which must stay as it was built.
    const fs::path out = Fixture().dir / "_Discharge.ktg";
    for (auto _ : state) {
        if (!g.SaveRecord(out, rec.State, 0)) {
            state.SkipWithError("record not written");
        }
    }
}
BENCHMARK(BM_SaveRecord)->Unit(benchmark::kMillisecond);

// The 30-s save of an Idle session of one, four and ten hours (360, 1,440
// and 3,600 samples): the compaction, the picture and the record's bytes
// apart, then the whole save as the session makes it, file included.
constexpr std::int64_t kSessionSamples[] = {360, 1440, 3600};

void SessionArgs(benchmark::internal::Benchmark* b) {
    for (const std::int64_t n : kSessionSamples) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMicrosecond);
}

TKTgraph IdleSession(const benchmark::State& state) {
    TKTgraph g;
    FillIdleSession(g, static_cast<std::uint32_t>(state.range(0)));
    return g;
}

std::uint32_t SessionMs(const benchmark::State& state) {
    // One sample stands for 10 s: 360 samples give 3,600,000 ms, one hour. The largest argument
    // gives 36,000,000, well inside 32 bits.
    return static_cast<std::uint32_t>(state.range(0)) * 10000u;
}

void BM_SessionCompact(benchmark::State& state) {
    // The same graph is used for every pass. Compacting keeps the sample count, so the work does
    // not shrink from pass to pass.
    TKTgraph g = IdleSession(state);
    for (auto _ : state) {
        g.Compact(); // as every save does, on a record compacted before
        benchmark::DoNotOptimize(g.Samples1.data());
    }
}
BENCHMARK(BM_SessionCompact)->Apply(SessionArgs);

void BM_SessionDraw(benchmark::State& state) {
    TKTgraph g = IdleSession(state);
    for (auto _ : state) {
        g.Draw(SessionMs(state));
        benchmark::DoNotOptimize(g.Bitmap.Pixels().data());
    }
}
BENCHMARK(BM_SessionDraw)->Apply(SessionArgs);

void BM_SessionRecordBytes(benchmark::State& state) {
    const TKTgraph g = IdleSession(state);
    const TProgramState s{};
    for (auto _ : state) {
        // 8 GiB does not fit in 32 bits, hence the ull on the shifted value.
        benchmark::DoNotOptimize(g.RecordBytes(s, 8ull << 30, 1));
    }
}
BENCHMARK(BM_SessionRecordBytes)->Apply(SessionArgs);

void BM_SessionSave(benchmark::State& state) {
    TKTgraph g = IdleSession(state);
    const TProgramState s{};
    const fs::path out = Fixture().dir / "_Discharge.ktg";
    for (auto _ : state) {
        g.Compact();
        // Drawn after compacting, so the picture is made from the same samples that the record
        // then saves.
        g.Draw(SessionMs(state));
        if (!g.SaveRecord(out, s, 8ull << 30)) {
            state.SkipWithError("record not written");
        }
    }
}
BENCHMARK(BM_SessionSave)->Apply(SessionArgs);

} // namespace

BENCHMARK_MAIN();
