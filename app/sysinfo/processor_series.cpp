#include "processor_series.h"

#include <cmath>

namespace kt::sysinfo {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// The hardware's own instructions in extended precision: a library routine
// would take slow paths for the huge and negative arguments of this loop and
// measure those instead. Every argument here stays below 2^63, where fsin
// and fcos are defined.
inline long double Sin(long double x) {
    __asm__("fsin" : "+t"(x));
    return x;
}
inline long double Cos(long double x) {
    __asm__("fcos" : "+t"(x));
    return x;
}
inline long double Sqrt(long double x) {
    __asm__("fsqrt" : "+t"(x));
    return x;
}
#else
inline long double Sin(long double x) {
    return std::sin(x);
}
inline long double Cos(long double x) {
    return std::cos(x);
}
inline long double Sqrt(long double x) {
    return std::sqrt(x);
}
#endif

} // namespace

void RunProcessorSeries(std::uint32_t lastRound, float* a) {
    for (std::uint32_t j = 0; j <= lastRound; ++j) {
        for (int k = 0; k < kSeriesLength; ++k) {
            a[k] = static_cast<float>(static_cast<std::int64_t>(k) * j);
        }
        const long double jj = static_cast<long double>(j);
        for (int k = 0; k < kSeriesLength; ++k) {
            const long double x = static_cast<long double>(a[kSeriesLength - 1 - k]) / 20.0L *
                                  static_cast<long double>(a[k]);
            a[k] = static_cast<float>(Sqrt(Sin(x) + jj * Cos(x)));
        }
    }
    // The caller may drop the values; the work must stay.
    __asm__ volatile("" : : "r"(a) : "memory");
}

} // namespace kt::sysinfo
