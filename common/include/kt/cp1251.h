// Windows-1251 text: the 8-bit code page of every text that the program
// stores in records, reports, logs and language files. Conversions happen at
// the edges: UTF-8 (file names, sysfs) in, UTF-8 or UTF-16 (Qt) out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt::cp1251 {

// The Unicode code point of a Windows-1251 byte. The one unassigned byte,
// 0x98, maps to U+0098 so that any byte string survives a round trip.
char32_t ToUnicode(std::uint8_t byte);

// The Windows-1251 byte of a code point, or -1 when the code page lacks it.
int FromUnicode(char32_t cp);

// UTF-8 to Windows-1251. Characters that the code page lacks and malformed
// UTF-8 sequences become '?'.
std::string FromUtf8(std::string_view utf8);

// Windows-1251 to UTF-8.
std::string ToUtf8(std::string_view text);

// One code point appended to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1251 to UTF-16.
std::u16string ToUtf16(std::string_view text);

// UTF-16 to Windows-1251; lone surrogates and missing characters become '?'.
std::string FromUtf16(std::u16string_view text);

} // namespace kt::cp1251
