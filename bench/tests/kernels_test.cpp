/*
 * Runs the native and the portable kernel set through the same checks, so both must give the same
 * results. A case takes a fresh GuardedRegion, calls kernel[test - 1] with an element count
 * derived from the byte size, and then inspects the region and its slack. Writes must leave the
 * expected value in every element; reads must leave the bytes as they were. The extended-precision
 * sum and the state of the floating-point unit after a kernel have tests of their own.
 */
#include "kernels.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_region.h"

namespace {

using ktbench::KernelSet;

struct NamedSet {
    const char* name;
    const KernelSet* set;
    // Takes a count of 8-byte elements, not of bytes. The sum starts from 1.0, so a count of zero
    // gives 1.0.
    long double (*sum)(const void*, std::size_t);
};

std::vector<NamedSet> Sets() {
    return {{"native", &ktbench::NativeKernels(), ktbench::NativeSum64},
            {"portable", &ktbench::PortableKernels(), ktbench::PortableSum64}};
}

// Sizes around the sixteen-element unrolling of every width, plus a few
// pages with an odd tail.
constexpr std::size_t kSizes[] = {8, 16, 24, 120, 128, 136, 256, 264, 4096 * 3 + 40};

// The narrower writes keep just the low bits of the pass number: with pass 0x12345678, test 4
// expects 0x12345678, test 5 expects 0x5678 and test 6 expects 0x78.
std::uint64_t ExpectedElement(int test, std::uint32_t pass) {
    switch (test) {
    case 4:
        return pass;
    case 5:
        return pass & 0xFFFFu;
    case 6:
        return pass & 0xFFu;
    default:
        return 0; // 0.0 and integer zero share their bit pattern
    }
}

// The bytes go into the low end of a zeroed 64-bit value on a little-endian machine, so elements
// of any width up to 8 compare directly with ExpectedElement.
std::uint64_t ElementAt(const std::uint8_t* p, int width) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(width));
    return v;
}

TEST(KTBenchKernels, WriteKernelsStoreTheirValueIntoEveryElementAndNothingElse) {
    // All four bytes differ, so storing the wrong half or byte of the pass number shows up.
    const std::uint32_t pass = 0x12345678;
    for (const NamedSet& s : Sets()) {
        for (int test = 1; test <= 6; ++test) {
            const int width = ktbench::ElementBytes(test);
            for (std::size_t bytes : kSizes) {
                SCOPED_TRACE(std::string(s.name) + " test " + std::to_string(test) + " bytes " +
                             std::to_string(bytes));
                GuardedRegion r(bytes);
                ASSERT_TRUE(r.ok());
                // 0x5A bytes match no expected element, so an element that the kernel skips is
                // counted as wrong.
                std::memset(r.data(), 0x5A, bytes);
                s.set->kernel[test - 1](r.data(), bytes / static_cast<std::size_t>(width), pass);
                std::size_t wrong = 0;
                for (std::size_t off = 0; off < bytes; off += static_cast<std::size_t>(width)) {
                    wrong += ElementAt(r.data() + off, width) != ExpectedElement(test, pass);
                }
                EXPECT_EQ(wrong, 0u);
                EXPECT_TRUE(r.SlackIntact());
            }
        }
    }
}

TEST(KTBenchKernels, ReadKernelsStayInsideTheRegionAndChangeNothing) {
    for (const NamedSet& s : Sets()) {
        for (int test = 7; test <= 11; ++test) {
            const int width = ktbench::ElementBytes(test);
            for (std::size_t bytes : kSizes) {
                SCOPED_TRACE(std::string(s.name) + " test " + std::to_string(test) + " bytes " +
                             std::to_string(bytes));
                GuardedRegion r(bytes);
                ASSERT_TRUE(r.ok());
                std::vector<std::uint8_t> pattern(bytes);
                for (std::size_t i = 0; i < bytes; ++i) {
                    // The step of 7 is odd, so the byte values repeat only after 256 bytes and
                    // neighbouring elements differ.
                    pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
                }
                std::memcpy(r.data(), pattern.data(), bytes);
                s.set->kernel[test - 1](r.data(), bytes / static_cast<std::size_t>(width), 0);
                EXPECT_EQ(std::memcmp(r.data(), pattern.data(), bytes), 0);
                EXPECT_TRUE(r.SlackIntact());
            }
        }
    }
}

TEST(KTBenchKernels, SumReadsEveryElementInOrderInExtendedPrecision) {
    for (const NamedSet& s : Sets()) {
        SCOPED_TRACE(s.name);
        for (std::size_t count : {1u, 15u, 16u, 17u, 33u, 1000u}) {
            // Fifteen elements give 1 + 15 * 16 / 2 = 121. The values are small whole numbers that
            // add without rounding, so exact equality holds.
            GuardedRegion r(count * 8);
            ASSERT_TRUE(r.ok());
            for (std::size_t i = 0; i < count; ++i) {
                const double v = static_cast<double>(i + 1);
                std::memcpy(r.data() + i * 8, &v, 8);
            }
            // 1.0 + 1 + 2 + ... + count
            EXPECT_EQ(s.sum(r.data(), count), 1.0L + count * (count + 1) / 2.0L) << count;
        }
        // 1 + 2^62 needs 63 bits of mantissa: a sum kept in double loses the
        // 1.0 and ends at 0, the 80-bit sum ends at 1.
        const double big[2] = {0x1p62, -0x1p62};
        GuardedRegion r(sizeof big);
        ASSERT_TRUE(r.ok());
        std::memcpy(r.data(), big, sizeof big);
        // Where long double is no wider than double, the 1.0 is lost there too, so the check does
        // not apply.
        if (sizeof(long double) > sizeof(double)) {
            EXPECT_EQ(s.sum(r.data(), 2), 1.0L);
        }
        EXPECT_EQ(s.sum(r.data(), 0), 1.0L);
    }
}

// A kernel that leaves the MMX state set (no emms) or a value on the x87
// stack makes later extended-precision arithmetic give NaN.
TEST(KTBenchKernels, EveryKernelLeavesTheFloatingPointUnitUsable) {
    // volatile stops the compiler from working out the product in advance, so the multiplication
    // really runs after the kernels.
    volatile long double a = 1.5L;
    volatile long double b = 2.25L;
    for (const NamedSet& s : Sets()) {
        for (int test = 1; test <= ktbench::kTestCount; ++test) {
            SCOPED_TRACE(std::string(s.name) + " test " + std::to_string(test));
            GuardedRegion r(256);
            ASSERT_TRUE(r.ok());
            // The x87 stack holds eight values, so a kernel that leaves one behind per call
            // overflows it within ten calls.
            for (int i = 0; i < 10; ++i) {
                s.set->kernel[test - 1](
                    r.data(), 256 / static_cast<std::size_t>(ktbench::ElementBytes(test)), 1);
            }
            const long double product = a * b;
            EXPECT_EQ(product, 3.375L);
        }
    }
}

} // namespace
