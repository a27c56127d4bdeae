// The writing side of the data package: the compressor of members and the
// writer of whole package files, used by the packing tool kt3pack and by the
// tests that round-trip through the expander.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kt::package {

// Scales a frequency table down so that no count passes 24 bits, keeping
// every nonzero count at least 1. Tables within the limit stay as they are.
void ScaleFrequencies(std::vector<std::int32_t>& counts);

// Writes a compressed member for a token stream (literals, match tokens and
// their operand words as the copy stage reads them; without the end token,
// which this adds). Frequencies are counted from the stream, scaled down
// when they pass 24 bits, stored, and the codes are taken from the trees
// built from the stored values. Nothing when the stream is not well formed
// (a flag byte that no valid member holds, operands missing) or holds more
// words than the format allows.
std::optional<std::vector<std::uint8_t>> EncodeTokenStream(std::span<const std::uint16_t> tokens);

// The token stream of data: a match search over hash chains, with distances
// and lengths of up to three bytes.
std::vector<std::uint16_t> BuildTokenStream(std::span<const std::uint8_t> data);

// A compressed member holding data, or nothing when data lies beyond the
// format's limits (more than 33,554,431 bytes, or a token stream longer than
// that); such a member is stored as it is.
std::optional<std::vector<std::uint8_t>> CompressMember(std::span<const std::uint8_t> data);

// One member of a package to write.
struct TPackageMember {
    std::string Name;  // 8-bit (Windows-1251) name, at most 512 bytes
    std::vector<std::uint8_t> Data;
    bool Compress = false;
};

// What WritePackage stored for a member.
struct TStoredMember {
    bool Compressed = false;   // false also when compression was asked for
                               // but the member is beyond the format's limits
    std::size_t StoredSize = 0;
};

// The bytes of a package file: signature, header (creation time given in
// days since 30 December 1899, local time), and one entry per member with an
// extra block of extraSize blanks. Fails (nothing) when a name is longer
// than 512 bytes or an entry would not fit its 32-bit size.
std::optional<std::vector<std::uint8_t>> BuildPackage(const std::vector<TPackageMember>& members,
                                                      double creationTime, int extraSize,
                                                      std::vector<TStoredMember>* stored = nullptr,
                                                      std::string* error = nullptr);

// The current local time in days since 30 December 1899; when the
// environment sets SOURCE_DATE_EPOCH, that moment instead (reproducible
// builds).
double PackageTimeNow();

} // namespace kt::package
