// Signing an update tree for the updater: the key pair, the list's
// signature (over its bytes) and each file's (over FileName, a zero byte,
// Folder, a zero byte and the file's bytes).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt::updatesign {

using SecretKey = std::array<unsigned char, 64>;
using PublicKey = std::array<unsigned char, 32>;

struct KeyPair {
    PublicKey publicKey{};
    SecretKey secretKey{};
};

KeyPair MakeKeyPair();

// The secret key file holds the 64-byte secret key in base64 and a line end.
std::string SecretKeyText(const SecretKey& key);
std::optional<SecretKey> ParseSecretKey(std::string_view text);
PublicKey PublicKeyOf(const SecretKey& key);

// Writes a new key file readable by its owner only; an existing file is
// never replaced. Returns an error text, empty on success.
std::string WriteNewKeyFile(const std::filesystem::path& path, const SecretKey& key);
std::optional<SecretKey> ReadKeyFile(const std::filesystem::path& path, std::string& error);

// 64 raw bytes.
std::string Sign(const SecretKey& key, std::string_view message);

struct SignResult {
    std::vector<std::string> signedFiles; // ".sig" files written, relative names
    std::vector<std::string> skipped;     // entries the updater would not install
    std::string error;                    // empty on success
};

// Signs `updateFolder` (the server's "update" folder): to.dat.sig and one
// FileName.sig per installable entry of to.dat.
SignResult SignTree(const std::filesystem::path& updateFolder, const SecretKey& key);

} // namespace kt::updatesign
