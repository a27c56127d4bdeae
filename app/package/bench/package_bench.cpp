// Expansion speed of package members against zlib's inflate of the same
// data compressed at level 9, and the compressed sizes of both. zlib is a
// reference here only; the program does not use it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kt/package/huffman.h"
#include "kt/package/packer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// 4 << 20 is 4,194,304 bytes, the size of both the text and the random sample.
constexpr std::size_t kSize = 4 << 20;

// Prose-like text: words of a fixed vocabulary drawn with a Zipf
// distribution, sentences and CR LF line ends, as the reader text has.
Bytes MakeText() {
    // The fixed seed gives the same numbers on each run. How discrete_distribution uses them is
    // left to the standard library, so the text can differ between library implementations.
    std::mt19937 rng(2005);
    const char* syllables[] = {"ba", "te", "ry", "char", "ge", "cell", "li", "thi", "um", "po", "wer", "note",
                               "book", "run", "time", "vol", "ta", "mo", "de", "dis", "con", "tem", "pe", "ra"};
    std::vector<std::string> vocab;
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) {
            // 24 is the number of syllables above and must change with the array. Short words can
            // repeat in the vocabulary, which adds their weights together.
            w += syllables[rng() % 24];
        }
        vocab.push_back(w);
    }
    std::vector<double> weights;
    for (std::size_t i = 0; i < vocab.size(); ++i) {
        // The weight is 1 / rank: the first word is drawn twice as often as the second and 2,000
        // times as often as the last.
        weights.push_back(1.0 / static_cast<double>(i + 1));
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    Bytes out;
    int inSentence = 0;
    int inLine = 0;
    while (out.size() < kSize) {
        std::string w = vocab[pick(rng)];
        if (inSentence == 0) {
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        }
        out.insert(out.end(), w.begin(), w.end());
        // The extra 1 stands for the space or line end after the word; full stops and commas are
        // not counted.
        inLine += static_cast<int>(w.size()) + 1;
        // The limit is drawn anew after each word and lies between 6 and 17, so a sentence ends
        // after 7 words at the earliest and 18 at the latest.
        if (++inSentence > 6 + static_cast<int>(rng() % 12)) {
            out.push_back('.');
            inSentence = 0;
        } else if (rng() % 9 == 0) {
            out.push_back(',');
        }
        if (inLine > 70) {
            out.push_back('\r');
            out.push_back('\n');
            inLine = 0;
        } else {
            out.push_back(' ');
        }
    }
    // The loop stops only after reaching kSize and may overshoot, so the tail is cut, possibly
    // inside a word.
    out.resize(kSize);
    return out;
}

// Evenly spread bytes offer a compressor neither repeats nor frequent symbols, the opposite case
// to the text. Each byte is the top 8 bits of a 64-bit draw.
Bytes MakeRandom() {
    std::mt19937_64 rng(7);
    Bytes out(kSize);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(rng() >> 56);
    }
    return out;
}

// One input with both of its compressed forms, which stay empty until Sample fills them in.
struct TSample {
    Bytes data;
    Bytes member;
    Bytes deflated;
};

// Takes 0 for the text and 1 for the random bytes, with no range check. The benchmarks call it
// before their timing loops, so preparing the data is not measured.
const TSample& Sample(int which) {
    static const TSample samples[2] = {
        [] {
            TSample s{MakeText(), {}, {}};
            return s;
        }(),
        [] {
            TSample s{MakeRandom(), {}, {}};
            return s;
        }(),
    };
    TSample& s = const_cast<TSample&>(samples[which]);
    if (s.member.empty()) {
        s.member = *kt::package::CompressMember(s.data);
        // compressBound gives the largest size the output can need. compress2 then replaces len
        // with the size it used, and the second resize cuts the buffer to it.
        uLongf len = compressBound(static_cast<uLong>(s.data.size()));
        s.deflated.resize(len);
        compress2(s.deflated.data(), &len, s.data.data(), static_cast<uLong>(s.data.size()), 9);
        s.deflated.resize(len);
    }
    return s;
}

// Called after the loop, when the iteration count is final. Speed counts expanded bytes for both
// formats, so the rates can be compared directly. A size_vs_zlib9 of 1.1 means the member is 10%
// larger than zlib's output.
void Sizes(benchmark::State& state, const TSample& s) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.data.size()));
    state.counters["member_bytes"] = static_cast<double>(s.member.size());
    state.counters["zlib9_bytes"] = static_cast<double>(s.deflated.size());
    state.counters["size_vs_zlib9"] = static_cast<double>(s.member.size()) / static_cast<double>(s.deflated.size());
}

void BM_Expand(benchmark::State& state, int which) {
    const TSample& s = Sample(which);
    for (auto _ : state) {
        kt::package::TCompressor c;
        auto out = c.Expand(s.member);
        // Only success and size are checked, not the bytes. SkipWithError does not leave a
        // range-based loop by itself, hence the break.
        if (!out || out->size() != s.data.size()) {
            state.SkipWithError("expansion failed");
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    Sizes(state, s);
}

void BM_ZlibInflate(benchmark::State& state, int which) {
    const TSample& s = Sample(which);
    for (auto _ : state) {
        // The buffer is allocated and zero-filled inside the loop, so that cost is part of the
        // measured time.
        Bytes out(s.data.size());
        // len goes in as the buffer's capacity and comes back as the number of bytes written.
        uLongf len = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &len, s.deflated.data(), static_cast<uLong>(s.deflated.size())) != Z_OK ||
            len != s.data.size()) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    Sizes(state, s);
}

void BM_Compress(benchmark::State& state, int which) {
    const TSample& s = Sample(which);
    for (auto _ : state) {
        auto m = kt::package::CompressMember(s.data);
        benchmark::DoNotOptimize(m->data());
    }
    Sizes(state, s);
}


} // namespace

// The word becomes part of the benchmark's name, as in BM_Expand/text, and the number is the index
// passed to Sample.
BENCHMARK_CAPTURE(BM_Expand, text, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Expand, random, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, text, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, random, 1)->Unit(benchmark::kMillisecond);
// The count is fixed at three instead of being chosen by the library from the running time.
BENCHMARK_CAPTURE(BM_Compress, text, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Compress, random, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
