// The x86-64 kernel table over the assembly kernels.
#include "kernels.h"

extern "C" {
// These use C linkage, so the names here must match the assembly symbols exactly and the compiler
// cannot check the parameters. The count is in elements, not bytes.
void ktb_x87_store64(void* p, std::size_t count);
void ktb_mmx_store64(void* p, std::size_t count);
void ktb_mmx_stream64(void* p, std::size_t count);
void ktb_stos32(void* p, std::size_t count, std::uint32_t value);
void ktb_stos16(void* p, std::size_t count, std::uint32_t value);
void ktb_stos8(void* p, std::size_t count, std::uint32_t value);
long double ktb_x87_sum64(const void* p, std::size_t count);
void ktb_mmx_load64(const void* p, std::size_t count);
void ktb_load32(const void* p, std::size_t count);
void ktb_load16(const void* p, std::size_t count);
void ktb_load8(const void* p, std::size_t count);
}

namespace ktbench {
namespace {

// The wrappers from here on drop the unused pass number, or a result, to fit the one Kernel
// signature.
void StoreDouble(void* p, std::size_t count, std::uint32_t) {
    ktb_x87_store64(p, count);
}
void StoreMmx(void* p, std::size_t count, std::uint32_t) {
    ktb_mmx_store64(p, count);
}
void StreamMmx(void* p, std::size_t count, std::uint32_t) {
    ktb_mmx_stream64(p, count);
}
void SumDouble(void* p, std::size_t count, std::uint32_t) {
    (void)ktb_x87_sum64(p, count);
}
void LoadMmx(void* p, std::size_t count, std::uint32_t) {
    ktb_mmx_load64(p, count);
}
void Load32(void* p, std::size_t count, std::uint32_t) {
    ktb_load32(p, count);
}
void Load16(void* p, std::size_t count, std::uint32_t) {
    ktb_load16(p, count);
}
void Load8(void* p, std::size_t count, std::uint32_t) {
    ktb_load8(p, count);
}

// Slot order is test - 1. The three stos routines already have the Kernel signature and go in
// unwrapped. Slot 0 must keep storing 0.0 in 8-byte elements, because RunTest also fills the
// region with it.
constexpr KernelSet kNative = {{
    StoreDouble,
    StoreMmx,
    StreamMmx,
    ktb_stos32,
    ktb_stos16,
    ktb_stos8,
    SumDouble,
    LoadMmx,
    Load32,
    Load16,
    Load8,
}};

} // namespace

const KernelSet& NativeKernels() {
    return kNative;
}

// Same routine as SumDouble, so checking this value checks the timed kernel.
long double NativeSum64(const void* p, std::size_t count) {
    return ktb_x87_sum64(p, count);
}

} // namespace ktbench
