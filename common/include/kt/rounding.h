// Rounding as the program's numbers need it: to the nearest integer, halves
// to the even neighbour, computed in extended precision.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace kt {

// Rounds x to the nearest integer, halves to even (the default rounding mode).
// NaN, infinities and values outside the 64-bit range give INT64_MIN, the
// "integer indefinite" that the processor's own conversion gives when its
// invalid-operation exception is masked; callers that keep only the low bits
// then see 0.
inline std::int64_t RoundHalfEven(long double x) {
    if (!std::isfinite(x) || x >= 9223372036854775808.0L || x < -9223372036854775808.0L) {
        return INT64_MIN;
    }
    // rintl rounds like nearbyintl in the default mode, without saving and
    // restoring the floating-point environment on every call.
    return static_cast<std::int64_t>(std::rintl(x));
}

} // namespace kt
