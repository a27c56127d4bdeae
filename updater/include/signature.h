// Ed25519 keys and signatures of the update list and of each file. A file's
// content to sign is FileName, a zero byte, Folder (as the list gives it), a
// zero byte and the file's bytes, so that a signed file cannot be served
// under another name or into another folder. signed_record.h adds the
// release stamp that every signature covers as well.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kt::update {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSecretKeyBytes = 64;
inline constexpr std::size_t kSignatureBytes = 64;

using PublicKey = std::array<unsigned char, kPublicKeyBytes>;

// Starts libsodium once; false when it cannot run.
bool InitSodium();

// The 32-byte key from standard base64 (with or without padding), or
// std::nullopt when the text is not exactly such a key.
std::optional<PublicKey> DecodePublicKey(std::string_view base64);
std::string EncodeBase64(const unsigned char* data, std::size_t size);

// FileName, a zero byte, Folder and a zero byte: what precedes the file's
// bytes in its signed content.
std::string FileSignaturePrefix(std::string_view fileName, std::string_view folder);

// The file's whole signed content.
std::string FileSignatureMessage(std::string_view fileName, std::string_view folder,
                                 std::string_view bytes);

// True when `signature` (exactly 64 raw bytes) signs `message` with `key`.
bool Verify(const PublicKey& key, std::string_view message, std::string_view signature);

} // namespace kt::update
