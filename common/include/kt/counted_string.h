// Counted string[N]: N + 1 bytes, a length byte 0..N followed by N bytes of
// Windows-1251 text. The bytes after the length carry no meaning.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kt {

// Stores text into a counted string of capacity n (the field is n + 1 bytes),
// cut to n bytes. Only the length byte and the stored characters are written.
inline void StoreCounted(std::uint8_t* field, std::size_t n, std::string_view text) {
    const std::size_t len = std::min({text.size(), n, std::size_t{255}});
    field[0] = static_cast<std::uint8_t>(len);
    if (len != 0) {
        std::memcpy(field + 1, text.data(), len);
    }
}

// The text of a counted string of capacity n; a length byte above n (a
// damaged record) is read as n, so nothing beyond the field is touched.
inline std::string_view ReadCounted(const std::uint8_t* field, std::size_t n) {
    const std::size_t len = std::min<std::size_t>(field[0], n);
    return {reinterpret_cast<const char*>(field + 1), len};
}

// The same text cut at its first zero byte, for reports and JSON, where an
// unknown chemistry's four zero bytes must not end up in the output.
inline std::string_view ReadCountedText(const std::uint8_t* field, std::size_t n) {
    std::string_view s = ReadCounted(field, n);
    const std::size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

template <std::size_t Size>
inline void StoreCounted(std::uint8_t (&field)[Size], std::string_view text) {
    static_assert(Size >= 1);
    StoreCounted(field, Size - 1, text);
}

template <std::size_t Size>
inline std::string_view ReadCounted(const std::uint8_t (&field)[Size]) {
    return ReadCounted(field, Size - 1);
}

template <std::size_t Size>
inline std::string_view ReadCountedText(const std::uint8_t (&field)[Size]) {
    return ReadCountedText(field, Size - 1);
}

} // namespace kt
