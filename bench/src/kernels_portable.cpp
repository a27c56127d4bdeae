// Kernels of the same widths for processors without x87 or MMX. The
// volatile accesses keep every load and store, in order and at its width;
// the compiler may neither merge, widen nor drop them.
#include "kernels.h"

namespace ktbench {
namespace {

template <typename T> void Store(void* p, std::size_t count, T value) {
    volatile T* q = static_cast<volatile T*>(p);
    for (std::size_t i = 0; i < count; ++i) {
        q[i] = value;
    }
}

template <typename T> void Load(void* p, std::size_t count, std::uint32_t) {
    const volatile T* q = static_cast<const volatile T*>(p);
    for (std::size_t i = 0; i < count; ++i) {
        (void)q[i];
    }
}

void StoreDouble(void* p, std::size_t count, std::uint32_t) {
    Store<double>(p, count, 0.0);
}
void Store64(void* p, std::size_t count, std::uint32_t) {
    Store<std::uint64_t>(p, count, 0);
}
void Store32(void* p, std::size_t count, std::uint32_t pass) {
    Store<std::uint32_t>(p, count, pass);
}
void Store16(void* p, std::size_t count, std::uint32_t pass) {
    Store<std::uint16_t>(p, count, static_cast<std::uint16_t>(pass));
}
void Store8(void* p, std::size_t count, std::uint32_t pass) {
    Store<std::uint8_t>(p, count, static_cast<std::uint8_t>(pass));
}
// The sum goes to a volatile sink: without it the compiler would drop the
// additions, and the test would measure the loads alone.
void SumDouble(void* p, std::size_t count, std::uint32_t) {
    volatile long double sink = PortableSum64(p, count);
    (void)sink;
}

constexpr KernelSet kPortable = {{
    StoreDouble,
    Store64,
    Store64,
    Store32,
    Store16,
    Store8,
    SumDouble,
    Load<std::uint64_t>,
    Load<std::uint32_t>,
    Load<std::uint16_t>,
    Load<std::uint8_t>,
}};

} // namespace

long double PortableSum64(const void* p, std::size_t count) {
    const volatile double* q = static_cast<const volatile double*>(p);
    long double sum = 1.0L;
    for (std::size_t i = 0; i < count; ++i) {
        sum += q[i];
    }
    return sum;
}

const KernelSet& PortableKernels() {
    return kPortable;
}

int ElementBytes(int test) {
    static constexpr int kBytes[kTestCount] = {8, 8, 8, 4, 2, 1, 8, 8, 4, 2, 1};
    return test >= 1 && test <= kTestCount ? kBytes[test - 1] : 0;
}

#if !defined(__x86_64__)
const KernelSet& NativeKernels() {
    return kPortable;
}
long double NativeSum64(const void* p, std::size_t count) {
    return PortableSum64(p, count);
}
#endif

} // namespace ktbench
