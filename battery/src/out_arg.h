// Out-arguments of the exports may point into packed records at any address.
#pragma once

#include <cstring>
#include <type_traits>

namespace ktb {

template <typename T>
inline void StoreOut(T* out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(static_cast<void*>(out), &value, sizeof(T));
}

template <typename T>
inline T LoadOut(const T* in) {
    T value;
    std::memcpy(&value, static_cast<const void*>(in), sizeof(T));
    return value;
}

} // namespace ktb
