// The library's C exports over the memory tests.
#include "KTBench.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "memory_test.h"

// The C header repeats these numbers because C callers cannot include the C++ one; the build stops
// if the two drift apart.
static_assert(KTBENCH_TEST_COUNT == ktbench::kTestCount);
static_assert(KTBENCH_REGION_BYTES == ktbench::kRegionBytes);
static_assert(KTBENCH_PASSES == ktbench::kPasses);

namespace {

// The time of every test, kept between calls as the score needs them.
ktbench::Times g_times{};

// Guards each use of Test - 1 as an index into g_times.
bool ValidTest(std::uint16_t test) {
    return test >= 1 && test <= ktbench::kTestCount;
}

} // namespace

extern "C" {

uint16_t GetTestsNumber(void) {
    return ktbench::kTestCount;
}

uint16_t GetTestString(uint16_t Test, uint8_t* Name) {
    if (ValidTest(Test) && Name != nullptr) {
        const std::string_view name = ktbench::TestName(Test);
        // A name must stay within 255 characters: the length byte holds no more, while the copy
        // takes the full size.
        Name[0] = static_cast<uint8_t>(name.size());
        std::memcpy(Name + 1, name.data(), name.size());
    }
    return Test;
}

void BeginTest(uint16_t Test) {
    if (!ValidTest(Test)) {
        return;
    }
    double seconds = 0.0;
    // Default options mean the 25 MiB region, fifty passes and the native kernels. On failure the
    // NaN overwrites an earlier good time, which makes Score return 0.
    const ktbench::Status status = ktbench::RunTest(Test, ktbench::RunOptions{}, &seconds);
    g_times[Test - 1] =
        status == ktbench::Status::ok ? seconds : std::numeric_limits<double>::quiet_NaN();
}

int32_t GetKTmarksScore(void) {
    return ktbench::Score(g_times);
}

double KTBench_GetTestTime(uint16_t Test) {
    return ValidTest(Test) ? g_times[Test - 1] : 0.0;
}

int32_t KTBench_RunTestRegion(uint16_t Test, uint64_t Bytes, double* Seconds) {
    if (!ValidTest(Test)) {
        return KTBENCH_E_TEST;
    }
    if (Seconds == nullptr) {
        return KTBENCH_E_ARGUMENT;
    }
    if (Bytes < 8) {
        return KTBENCH_E_SIZE;
    }
    // Matters where size_t is 32 bits wide: the cast below would cut the size and measure a
    // smaller region.
    if (Bytes > std::numeric_limits<std::size_t>::max()) {
        return KTBENCH_E_NO_MEMORY;
    }
    ktbench::RunOptions options;
    options.bytes = static_cast<std::size_t>(Bytes);
    switch (ktbench::RunTest(Test, options, Seconds)) {
    case ktbench::Status::ok:
        return KTBENCH_OK;
    case ktbench::Status::bad_test:
        return KTBENCH_E_TEST;
    case ktbench::Status::bad_size:
        return KTBENCH_E_SIZE;
    // Leaves the switch for the shared return below, so the function returns a value on every
    // path.
    case ktbench::Status::no_memory:
        break;
    }
    return KTBENCH_E_NO_MEMORY;
}

} // extern "C"
