/*
 * Wraps libsodium's Ed25519 check and base64 coding, and builds the byte string that a file's
 * signature covers. Decoding a key and verifying start the library themselves and report failure
 * if it cannot run, so neither needs a set-up call first.
 */
#include "signature.h"

#include <sodium.h>

namespace kt::update {

bool InitSodium() {
    // sodium_init returns 1 when already started, which counts as success; the static keeps the
    // first answer, a failure included.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::optional<PublicKey> DecodePublicKey(std::string_view base64) {
    if (!InitSodium()) {
        return std::nullopt;
    }
    PublicKey key{};
    std::size_t length = 0;
    const char* end = nullptr;
    for (int variant :
         {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
        // The decoder stops at the first character it cannot use, so end must have reached the end
        // of the text. 32 bytes make 44 characters with padding or 43 without; a shorter key fails
        // the length test.
        if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr,
                              &length, &end, variant) == 0 &&
            end == base64.data() + base64.size() && length == key.size()) {
            return key;
        }
    }
    return std::nullopt;
}

std::string EncodeBase64(const unsigned char* data, std::size_t size) {
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_ENCODED_LEN(size, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, variant);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

// Without the zero bytes, "ab" with "c" and "a" with "bc" would give the same prefix.
std::string FileSignaturePrefix(std::string_view fileName, std::string_view folder) {
    std::string prefix;
    prefix.reserve(fileName.size() + folder.size() + 2);
    prefix.append(fileName);
    prefix.push_back('\0');
    prefix.append(folder);
    prefix.push_back('\0');
    return prefix;
}

std::string FileSignatureMessage(std::string_view fileName, std::string_view folder,
                                 std::string_view bytes) {
    std::string message = FileSignaturePrefix(fileName, folder);
    message.append(bytes);
    return message;
}

bool Verify(const PublicKey& key, std::string_view message, std::string_view signature) {
    // The library reads 64 signature bytes from a bare pointer, so the size is checked first.
    if (!InitSodium() || signature.size() != crypto_sign_BYTES) {
        return false;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

} // namespace kt::update
