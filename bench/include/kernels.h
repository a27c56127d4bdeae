// The eleven memory kernels. Each call makes one pass over `count`
// elements of the test's width, in increasing addresses, starting at `p`.
// Write kernels store the test's value (0.0, zero, or the pass number cut to
// the width); read kernels load every element and discard it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ktbench {

inline constexpr int kTestCount = 11;

using Kernel = void (*)(void* p, std::size_t count, std::uint32_t pass);

struct KernelSet {
    Kernel kernel[kTestCount]; // index test - 1
};

// The kernels the library runs: the x87 and MMX instructions and the string
// stores on x86-64 (which always has MMX and the non-temporal movntq), the
// portable kernels elsewhere.
const KernelSet& NativeKernels();

// Plain C++ kernels of the same widths and order through volatile pointers,
// for processors without x87 or MMX.
const KernelSet& PortableKernels();

// Bytes of one element of test 1 to 11.
int ElementBytes(int test);

// The 64-bit read kernels' running sum: 1.0 plus every element read as a
// double, in extended precision. The library discards it; tests check it.
long double NativeSum64(const void* p, std::size_t count);
long double PortableSum64(const void* p, std::size_t count);

} // namespace ktbench
