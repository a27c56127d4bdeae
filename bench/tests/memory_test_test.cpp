/*
 * Checks the score, the test names, the counter conversion and the order of steps in RunTest. The
 * scoring tests pass Times arrays straight to Score. The step tests give RunTest kernels and
 * memory functions that log into g_calls and g_ledger, then compare the logs with the expected
 * sequence. These callbacks take no context argument, so the logs are globals and must be cleared
 * before a new run is judged. The last test runs the real kernels instead.
 */
#include "memory_test.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ktbench::Times;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every test at its reference time.
constexpr Times kReference = {10.0, 5.0, 5.0, 15.0, 7.0, 4.0, 5.0, 2.5, 7.5, 3.5, 2.0};

// Multiplying all times by a factor divides the score by it: 0.5 turns 1250 into 2500.
Times Scaled(double factor) {
    Times t = kReference;
    for (double& x : t) {
        x *= factor;
    }
    return t;
}

// The other ten times are zero and add nothing, so the score rests on a single quotient of time
// and reference.
Times Only(int test, double seconds) {
    Times t{};
    t[test - 1] = seconds;
    return t;
}

// The expected scores follow one formula: divide each time by its reference, add the quotients,
// and divide 13750 by the sum. Eleven times at their reference give 13750 / 11 = 1250. A NaN,
// negative or infinite time gives 0, as does a sum of zero, and a result beyond int32 stops at its
// largest value.
TEST(KTBenchScore, FromTheElevenTimes) {
    struct Case {
        const char* what;
        Times times;
        std::int32_t score;
    };
    Times one_failed = kReference;
    // The array counts from 0 and the tests from 1, so index 5 is test 6 and index 10 is test 11.
    one_failed[5] = kNaN;
    Times one_negative = kReference;
    one_negative[10] = -1.0;
    Times almost_reference = kReference;
    almost_reference[0] = 10.000001; // sum just above 11: 1249.99... rounds to 1250
    // Two cases worked through: 1.25 s against 2.5 s is a sum of 0.5, so 27500; 11000 s against 10
    // s is a sum of 1100, so 12.5, which rounds to the even 12.
    const Case cases[] = {
        {"every test at its reference time", kReference, 1250},
        {"twice as fast everywhere", Scaled(0.5), 2500},
        {"half as fast everywhere", Scaled(2.0), 625},
        {"just slower than the reference", almost_reference, 1250},
        {"no test has run", Times{}, 0},
        {"only test 1, at its reference time", Only(1, 10.0), 13750},
        {"only test 8 (2.5 s reference), 1.25 s", Only(8, 1.25), 27500},
        // 13,750 / sum lands on a half: halves go to the even neighbour.
        {"12.5 rounds down to 12", Only(1, 11000.0), 12},
        {"687.5 rounds up to 688", Only(1, 200.0), 688},
        {"3437.5 rounds up to 3438", Only(1, 40.0), 3438},
        {"2.5 rounds down to 2", Only(1, 55000.0), 2},
        {"a failed test", one_failed, 0},
        {"a negative time", one_negative, 0},
        {"a time of infinity", Only(3, std::numeric_limits<double>::infinity()), 0},
        {"beyond int32", Only(1, 1e-9), std::numeric_limits<std::int32_t>::max()},
        {"smallest positive time", Only(1, std::numeric_limits<double>::denorm_min()),
         std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ktbench::Score(c.times), c.score) << c.what;
    }
}

TEST(KTBenchScore, TimesOfZeroAddNothing) {
    Times t = kReference;
    t[2] = 0.0; // test 3 never ran: the other ten give a sum of 10
    // 13750 / 10 = 1375: leaving a test out shrinks the sum and so raises the score.
    EXPECT_EQ(ktbench::Score(t), 1375);
}

TEST(KTBenchTestNames, AreTheFixedTexts) {
    const char* expected[] = {
        "",
        "RAM - 64bit block write",
        "RAM - 64bit MMX block write",
        "RAM - 64bit MMX block write w\\o caching",
        "RAM - 32bit block write",
        "RAM - 16bit block write",
        "RAM - 8bit block write",
        "RAM - 64bit block read",
        "RAM - 64bit MMX block read",
        "RAM - 32bit block read",
        "RAM - 16bit block read",
        "RAM - 8bit block read",
        "",
    };
    // 0 and 12 lie just outside the valid test numbers and give an empty text.
    for (int test = 0; test <= 12; ++test) {
        EXPECT_EQ(ktbench::TestName(test), expected[test]) << test;
    }
    // The doubled backslash in the source is one character in the text, which makes 39 characters
    // with the backslash at index 29.
    EXPECT_EQ(ktbench::TestName(3).size(), 39u);
    EXPECT_EQ(ktbench::TestName(3)[29], '\\');
}

TEST(KTBenchCounter, SecondsFromTwoReadings) {
    EXPECT_EQ(ktbench::CounterSeconds(1000, 1500001000, 1000000000), 1.5);
    // A counter that went backwards still gives a positive time.
    EXPECT_EQ(ktbench::CounterSeconds(1500001000, 1000, 1000000000), 1.5);
    // 2^64 - 1 ticks do not fit a signed 64-bit value, so the difference has to stay unsigned. The
    // quotient is not exact in a double, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(ktbench::CounterSeconds(0, UINT64_MAX, 1000000000), 18446744073.709551615);
    // A frequency of zero gives 0.0 rather than a division by zero.
    EXPECT_EQ(ktbench::CounterSeconds(5, 7, 0), 0.0);
    const std::uint64_t a = ktbench::ReadCounter();
    const std::uint64_t b = ktbench::ReadCounter();
    // Two readings this close together may be equal.
    EXPECT_LE(a, b);
}

// A kernel set that records every call instead of touching memory, to show
// the order of the steps of a test.
struct Call {
    // Number of the kernel counted from 1, so a zero fill is logged as kernel 1 with pass 0.
    int kernel;
    std::size_t count;
    std::uint32_t pass;
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;

// A kernel is not told which one it is, so each instantiation carries its number as the template
// argument. It ignores the region pointer and leaves the memory alone.
template <int N> void Spy(void*, std::size_t count, std::uint32_t pass) {
    g_calls.push_back({N, count, pass});
}

constexpr ktbench::KernelSet kSpies = {
    {Spy<1>, Spy<2>, Spy<3>, Spy<4>, Spy<5>, Spy<6>, Spy<7>, Spy<8>, Spy<9>, Spy<10>, Spy<11>}};

// Memory that remembers what was asked and what the region held when it
// was given back.
struct Ledger {
    std::vector<std::size_t> allocated;
    std::vector<std::size_t> released;
    // Holds the content of the latest release only, while the two size lists above grow until they
    // are cleared.
    std::vector<std::uint32_t> words_at_release;
};
Ledger g_ledger;

void* LedgerAllocate(std::size_t bytes) {
    g_ledger.allocated.push_back(bytes);
    void* p = std::malloc(bytes);
    // malloc leaves the bytes undefined. The warm-up test needs zeros here to tell untouched words
    // from written ones.
    std::memset(p, 0, bytes);
    return p;
}
void LedgerRelease(void* p, std::size_t bytes) {
    g_ledger.released.push_back(bytes);
    // The words must be copied before free. Bytes past the last whole word are left out: 10 bytes
    // give 2 words.
    g_ledger.words_at_release.assign(bytes / 4, 0);
    std::memcpy(g_ledger.words_at_release.data(), p, bytes / 4 * 4);
    std::free(p);
}
constexpr ktbench::Memory kLedgerMemory = {LedgerAllocate, LedgerRelease};

void* NoMemory(std::size_t) {
    return nullptr;
}
// ADD_FAILURE marks the running test as failed from inside the callback, so releasing after a
// failed allocation cannot pass unnoticed.
void NeverReleased(void*, std::size_t) {
    ADD_FAILURE() << "released memory it never got";
}
constexpr ktbench::Memory kNoMemory = {NoMemory, NeverReleased};

class KTBenchRunTestSteps : public ::testing::Test {
protected:
    // Googletest runs this before each test of the fixture. Tests that loop over cases call it
    // again, since calls logged by the previous case would otherwise spoil the comparison.
    void SetUp() override {
        g_calls.clear();
        g_ledger = {};
    }
    ktbench::Status Run(int test, std::size_t bytes, double* seconds, int passes = 50) {
        ktbench::RunOptions o;
        o.bytes = bytes;
        o.passes = passes;
        o.kernels = &kSpies;
        o.memory = &kLedgerMemory;
        return ktbench::RunTest(test, o, seconds);
    }
    // Builds the expected log of the timed passes, with pass numbers counting up from 0: Passes(4,
    // 256, 3) gives {4, 256, 0}, {4, 256, 1}, {4, 256, 2}.
    static std::vector<Call> Passes(int kernel, std::size_t count, int passes) {
        std::vector<Call> v;
        for (int p = 0; p < passes; ++p) {
            v.push_back({kernel, count, static_cast<std::uint32_t>(p)});
        }
        return v;
    }
};

TEST_F(KTBenchRunTestSteps, WriteTestsTimeTheirPassesThenFillWithZero) {
    const std::size_t bytes = 1024;
    for (int test = 1; test <= 6; ++test) {
        SetUp();
        double seconds = -1.0;
        ASSERT_EQ(Run(test, bytes, &seconds), ktbench::Status::ok) << test;
        std::vector<Call> expected =
            Passes(test, bytes / static_cast<std::size_t>(ktbench::ElementBytes(test)), 50);
        // The closing fill uses kernel 1 and its 8-byte elements whatever the width of the test:
        // 1024 / 8 = 128 elements.
        expected.push_back({1, bytes / 8, 0});
        EXPECT_EQ(g_calls, expected) << test;
        // The spies do almost nothing, so a measured 0 is accepted; the start value of -1.0 shows
        // that a result was stored.
        EXPECT_GE(seconds, 0.0);
    }
}

TEST_F(KTBenchRunTestSteps, ReadTestsFindTheRegionFilledWithZeroFirst) {
    const std::size_t bytes = 1024;
    for (int test = 7; test <= 11; ++test) {
        SetUp();
        double seconds = -1.0;
        ASSERT_EQ(Run(test, bytes, &seconds), ktbench::Status::ok) << test;
        // For reads the fill comes before the timed passes, and nothing follows them.
        std::vector<Call> expected = {{1, bytes / 8, 0}};
        for (const Call& c :
             Passes(test, bytes / static_cast<std::size_t>(ktbench::ElementBytes(test)), 50)) {
            expected.push_back(c);
        }
        EXPECT_EQ(g_calls, expected) << test;
        EXPECT_GE(seconds, 0.0);
    }
}

TEST_F(KTBenchRunTestSteps, WarmUpWritesTheFirst12800WordsTwice) {
    double seconds = 0.0;
    // The spies write nothing, so the region keeps what the warm-up left.
    ASSERT_EQ(Run(4, 64 * 1024, &seconds), ktbench::Status::ok);
    const std::vector<std::uint32_t>& w = g_ledger.words_at_release;
    // 65536 bytes are 16384 words, more than the 12800 of the warm-up, so the region has a warmed
    // part and an untouched tail.
    ASSERT_EQ(w.size(), 16384u);
    EXPECT_EQ(w[0], 0x02020202u);
    EXPECT_EQ(w[12799], 0x02020202u);
    EXPECT_EQ(w[12800], 0u);
    // A region smaller than the warm-up is warmed up to its end only.
    ASSERT_EQ(Run(4, 40, &seconds), ktbench::Status::ok);
    EXPECT_EQ(g_ledger.words_at_release, std::vector<std::uint32_t>(10, 0x02020202u));
}

TEST_F(KTBenchRunTestSteps, RegionIsRoundedDownToWholeElementsAndGivenBack) {
    double seconds = 0.0;
    ASSERT_EQ(Run(11, 100, &seconds, 1), ktbench::Status::ok);
    // 100 bytes become 96, a multiple of 8, even though test 11 reads single bytes. The fill then
    // covers 96 / 8 = 12 elements and the read kernel 96.
    EXPECT_EQ(g_ledger.allocated, std::vector<std::size_t>{96});
    EXPECT_EQ(g_ledger.released, std::vector<std::size_t>{96});
    EXPECT_EQ(g_calls, (std::vector<Call>{{1, 12, 0}, {11, 96, 0}}));
}

TEST_F(KTBenchRunTestSteps, RefusedInputsTouchNothing) {
    struct Case {
        int test;
        std::size_t bytes;
        ktbench::Status status;
    };
    const Case cases[] = {
        {0, 1024, ktbench::Status::bad_test},  {12, 1024, ktbench::Status::bad_test},
        {-1, 1024, ktbench::Status::bad_test}, {1, 0, ktbench::Status::bad_size},
        {7, 7, ktbench::Status::bad_size},
    };
    for (const Case& c : cases) {
        SetUp();
        double seconds = 123.0;
        EXPECT_EQ(Run(c.test, c.bytes, &seconds), c.status) << c.test << " " << c.bytes;
        // An unchanged 123.0 shows that a refused call does not write to the output.
        EXPECT_EQ(seconds, 123.0);
        EXPECT_TRUE(g_calls.empty());
        EXPECT_TRUE(g_ledger.allocated.empty());
    }
}

TEST(KTBenchRunTest, AllocationFailureIsReportedAndRunsNothing) {
    // This test is outside the fixture, so calls logged by earlier tests stay until they are
    // cleared here.
    g_calls.clear();
    ktbench::RunOptions o;
    o.kernels = &kSpies;
    o.memory = &kNoMemory;
    double seconds = 123.0;
    EXPECT_EQ(ktbench::RunTest(5, o, &seconds), ktbench::Status::no_memory);
    EXPECT_EQ(seconds, 123.0);
    EXPECT_TRUE(g_calls.empty());
}

TEST(KTBenchRunTest, EveryRealKernelGivesAPositiveTime) {
    // Kernels, memory and passes keep their defaults, so real kernels work on real memory here.
    ktbench::RunOptions o;
    o.bytes = 256 * 1024;
    for (int test = 1; test <= ktbench::kTestCount; ++test) {
        double seconds = 0.0;
        ASSERT_EQ(ktbench::RunTest(test, o, &seconds), ktbench::Status::ok) << test;
        EXPECT_GT(seconds, 0.0) << test;
        EXPECT_TRUE(std::isfinite(seconds)) << test;
    }
}

} // namespace
