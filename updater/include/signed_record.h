// The signature files of an update release: a small record that stamps the
// list and every file with the release's sequence number and the list's
// expiry, and signs the stamp together with the content. The updater keeps
// the highest sequence it has installed and refuses older releases, and it
// refuses a list whose expiry has passed, so that a server (or anyone in
// between) can neither serve an old release again nor keep serving one list
// for ever.
//
// Layout, 88 bytes:
//   0   8 bytes  magic: "KTUPLST1" for to.dat.sig, "KTUPFIL1" for a file's .sig
//   8   8 bytes  sequence, unsigned, little-endian
//   16  8 bytes  expiry, signed, little-endian, Unix seconds (UTC)
//   24  64 bytes Ed25519 signature of bytes 0..23 followed by the content:
//                the list's bytes, or a file's FileSignatureMessage
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signature.h"

namespace kt::update {

enum class RecordKind { List, File };

// What one signing run stamps on the list and on all its files.
struct ReleaseStamp {
    std::uint64_t sequence = 0;
    std::int64_t expires = 0; // Unix seconds, UTC

    bool operator==(const ReleaseStamp&) const = default;
};

inline constexpr std::size_t kStampBytes = 24;
inline constexpr std::size_t kRecordBytes = kStampBytes + kSignatureBytes;

struct SignedRecord {
    ReleaseStamp stamp;
    std::string signature; // 64 raw bytes
};

// The first 24 bytes of a record, which the signature covers before the content.
std::string StampBytes(RecordKind kind, const ReleaseStamp& stamp);

// The whole message a record's signature covers.
std::string RecordMessage(RecordKind kind, const ReleaseStamp& stamp, std::string_view content);

std::string EncodeRecord(RecordKind kind, const ReleaseStamp& stamp, std::string_view signature);

// The record in `bytes`, or std::nullopt unless they are exactly a record of
// `kind` (a bare 64-byte signature of the old kind included).
std::optional<SignedRecord> DecodeRecord(RecordKind kind, std::string_view bytes);

// True when `record` signs `content` as a record of `kind` with `key`.
bool VerifyRecord(const PublicKey& key, RecordKind kind, const SignedRecord& record,
                  std::string_view content);

} // namespace kt::update
