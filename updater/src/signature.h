// Ed25519 signatures of the update list and of each file. The list's
// signature covers its bytes; a file's covers FileName, a zero byte, Folder
// (as the list gives it), a zero byte and the file's bytes, so that a signed
// file cannot be served under another name or into another folder.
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

// The bytes a file's signature covers.
std::string FileSignatureMessage(std::string_view fileName, std::string_view folder,
                                 std::string_view bytes);

// True when `signature` (exactly 64 raw bytes) signs `message` with `key`.
bool Verify(const PublicKey& key, std::string_view message, std::string_view signature);

} // namespace kt::update
