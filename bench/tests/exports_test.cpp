/*
 * Checks the C exports against the C++ functions beneath them: names, stored times, the score and
 * region runs. The stored times live in the library for the whole process and no export clears
 * them, so the test that expects a score of 0 at its start needs a process in which BeginTest has
 * not yet run. StoredTimes takes a snapshot through the exports, which later steps compare to show
 * what a call changed.
 */
#include "KTBench.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "memory_test.h"

extern "C" int ktbench_c_header_check(void);

namespace {

// Snapshots are compared element by element, and a NaN never equals itself, so a failed test makes
// two snapshots differ even when nothing changed between them.
ktbench::Times StoredTimes() {
    ktbench::Times t{};
    for (int i = 0; i < ktbench::kTestCount; ++i) {
        t[static_cast<std::size_t>(i)] = KTBench_GetTestTime(static_cast<uint16_t>(i + 1));
    }
    return t;
}

TEST(KTBenchExports, HeaderCompilesAndLinksAsC) {
    EXPECT_EQ(ktbench_c_header_check(), 11);
}

TEST(KTBenchExports, TestsNumberIsEleven) {
    EXPECT_EQ(GetTestsNumber(), 11);
}

TEST(KTBenchExports, TestStringWritesLengthAndCharactersOnly) {
    for (uint16_t test = 1; test <= 11; ++test) {
        std::array<uint8_t, KTBENCH_NAME_SIZE> name;
        // The fill marks bytes that were not written, so a stray terminating zero would show up.
        name.fill(0xCC);
        EXPECT_EQ(GetTestString(test, name.data()), test);
        const std::string_view expected = ktbench::TestName(test);
        ASSERT_EQ(name[0], expected.size()) << test;
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(name.data() + 1), name[0]),
                  expected);
        // Byte 0 is the length, so a name of 23 characters ends at byte 23 and the check starts at
        // 24.
        for (std::size_t i = 1 + expected.size(); i < name.size(); ++i) {
            ASSERT_EQ(name[i], 0xCC) << "test " << test << " wrote byte " << i;
        }
    }
    std::array<uint8_t, KTBENCH_NAME_SIZE> name;
    name.fill(0xCC);
    ASSERT_EQ(GetTestString(3, name.data()), 3);
    // A fixed number, as the loop above would miss a change in the name table itself. The
    // backslash in the name counts as one character.
    EXPECT_EQ(name[0], 39);
}

TEST(KTBenchExports, TestStringOfAnotherNumberWritesNothing) {
    // 0 and 12 lie just outside the valid range; 255, 256 and 65535 go to the edges of 8 and 16
    // bits.
    for (uint16_t test : {0, 12, 13, 255, 256, 65535}) {
        std::array<uint8_t, KTBENCH_NAME_SIZE> name;
        name.fill(0xCC);
        EXPECT_EQ(GetTestString(test, name.data()), test);
        for (uint8_t b : name) {
            ASSERT_EQ(b, 0xCC) << test;
        }
    }
    EXPECT_EQ(GetTestString(1, nullptr), 1);
    EXPECT_EQ(GetTestString(0, nullptr), 0);
}

// The one test here that runs tests over the full 25 MiB region: about a
// second for all eleven on a current machine. Everything else runs the
// kernels over small regions.
TEST(KTBenchExports, BeginTestStoresEachTimeAndTheScoreFollows) {
    EXPECT_EQ(GetKTmarksScore(), 0) << "no test has run";
    for (uint16_t test = 0; test <= 12; ++test) {
        EXPECT_EQ(KTBench_GetTestTime(test), 0.0) << test;
    }

    BeginTest(4);
    ktbench::Times only4{};
    only4[3] = KTBench_GetTestTime(4);
    EXPECT_GT(only4[3], 0.0);
    // Comparing the whole array shows that the other ten times are still 0.
    EXPECT_EQ(StoredTimes(), only4) << "one run stores one time";
    EXPECT_EQ(GetKTmarksScore(), ktbench::Score(only4));

    // Test 4 runs a second time here, so its stored time is replaced.
    for (uint16_t test = 1; test <= 11; ++test) {
        BeginTest(test);
    }
    const ktbench::Times times = StoredTimes();
    for (int i = 0; i < ktbench::kTestCount; ++i) {
        // 1,250 MiB moved: above 0 and below a minute on anything that runs.
        EXPECT_GT(times[static_cast<std::size_t>(i)], 0.0) << "test " << i + 1;
        EXPECT_LT(times[static_cast<std::size_t>(i)], 60.0) << "test " << i + 1;
    }
    const int32_t score = GetKTmarksScore();
    EXPECT_GT(score, 0);
    EXPECT_EQ(score, ktbench::Score(times));

    // Other numbers store nothing; the score stays that of the earlier runs.
    BeginTest(0);
    BeginTest(12);
    BeginTest(65535);
    EXPECT_EQ(StoredTimes(), times);
    EXPECT_EQ(GetKTmarksScore(), score);

    // A region run is measured apart and leaves the stored times alone.
    double seconds = 0.0;
    ASSERT_EQ(KTBench_RunTestRegion(4, 4096, &seconds), KTBENCH_OK);
    EXPECT_EQ(StoredTimes(), times);
}

TEST(KTBenchExports, RegionRunOfEveryTestGivesAPositiveTime) {
    for (uint16_t test = 1; test <= 11; ++test) {
        // A call that reported success without writing a time would leave this negative value and
        // fail below.
        double seconds = -1.0;
        // 65,541 bytes are rounded down to 65,536, so a size that is no multiple of 8 is accepted.
        ASSERT_EQ(KTBench_RunTestRegion(test, 64 * 1024 + 5, &seconds), KTBENCH_OK) << test;
        EXPECT_GT(seconds, 0.0) << test;
        EXPECT_TRUE(std::isfinite(seconds)) << test;
    }
}

TEST(KTBenchExports, RegionRunRefusesBadArguments) {
    struct Case {
        uint16_t test;
        uint64_t bytes;
        bool null_seconds;
        int32_t result;
    };
    // Test 11 with 7 bytes is refused although its elements are single bytes, because the limit of
    // 8 holds for every test.
    const Case cases[] = {
        {0, 4096, false, KTBENCH_E_TEST},
        {12, 4096, false, KTBENCH_E_TEST},
        {1, 4096, true, KTBENCH_E_ARGUMENT},
        {1, 0, false, KTBENCH_E_SIZE},
        {11, 7, false, KTBENCH_E_SIZE},
        // Far beyond the address space: the allocation fails and says so.
        {1, uint64_t{1} << 62, false, KTBENCH_E_NO_MEMORY},
        {9, UINT64_MAX, false, KTBENCH_E_NO_MEMORY},
    };
    for (const Case& c : cases) {
        double seconds = 123.0;
        EXPECT_EQ(KTBench_RunTestRegion(c.test, c.bytes, c.null_seconds ? nullptr : &seconds),
                  c.result)
            << c.test << " " << c.bytes;
        // The value set before the call must survive, as a refused run writes no time.
        EXPECT_EQ(seconds, 123.0);
    }
}

} // namespace
