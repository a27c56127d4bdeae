// Bandwidth of each memory kernel against a plain C++ loop of the same
// width and direction over the same region (the portable kernels: volatile
// accesses, so that the compiler neither widens nor drops them), and memset
// beside the write tests. One iteration is one pass; fifty passes per run,
// as the tests make them. Regions: the 25 MiB of the score and four times the
// last-level cache, which reaches the memory itself.
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "kernels.h"
#include "llc.h"
#include "memory_test.h"

namespace {

enum class Variant { kernel, plain, memset };

void Run(benchmark::State& state, int test, Variant variant) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) / 64 * 64;
    const ktbench::Memory& memory = ktbench::SystemMemory();
    void* region = memory.allocate(bytes);
    if (region == nullptr) {
        state.SkipWithError("no memory for the region");
        return;
    }
    ktbench::NativeKernels().kernel[0](region, bytes / 8, 0);
    const ktbench::KernelSet& set =
        variant == Variant::kernel ? ktbench::NativeKernels() : ktbench::PortableKernels();
    const ktbench::Kernel kernel = set.kernel[test - 1];
    const std::size_t count = bytes / static_cast<std::size_t>(ktbench::ElementBytes(test));
    std::uint32_t pass = 0;
    for (auto _ : state) {
        if (variant == Variant::memset) {
            std::memset(region, static_cast<int>(pass & 0xFF), bytes);
            benchmark::ClobberMemory();
        } else {
            kernel(region, count, pass);
        }
        ++pass;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    memory.release(region, bytes);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> regions = {static_cast<std::int64_t>(ktbench::kRegionBytes)};
    const std::uint64_t llc = ktbench_tools::LastLevelCacheBytes();
    if (llc != 0) {
        regions.push_back(static_cast<std::int64_t>(llc * 4));
    }
    for (int test = 1; test <= ktbench::kTestCount; ++test) {
        const std::string name = std::to_string(test) + " " + std::string(ktbench::TestName(test));
        std::vector<std::pair<const char*, Variant>> variants = {{"kernel", Variant::kernel},
                                                                 {"plain", Variant::plain}};
        if (test <= 6) {
            variants.emplace_back("memset", Variant::memset);
        }
        for (const auto& [label, variant] : variants) {
            auto* b = benchmark::RegisterBenchmark(
                (name + " [" + label + "]").c_str(),
                [test, v = variant](benchmark::State& s) { Run(s, test, v); });
            for (std::int64_t r : regions) {
                b->Arg(r);
            }
            b->Iterations(ktbench::kPasses)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
