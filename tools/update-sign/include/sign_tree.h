// Signing an update tree for the updater: the key pair, the list's signed
// record (over the release stamp and the list's bytes) and each file's (over
// the same stamp, FileName, a zero byte, Folder, a zero byte and the file's
// bytes); signed_record.h has the layout.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signed_record.h"

namespace kt::updatesign {

using update::ReleaseStamp;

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

// The 88-byte records of to.dat.sig and of a file's .sig.
std::string SignList(const SecretKey& key, const ReleaseStamp& stamp, std::string_view list);
std::string SignFile(const SecretKey& key, const ReleaseStamp& stamp, std::string_view fileName,
                     std::string_view folder, std::string_view bytes);

struct SignResult {
    std::vector<std::string> signedFiles; // ".sig" files written, relative names
    std::vector<std::string> skipped;     // entries the updater would not install
    std::vector<std::string> warnings;    // signed, but updaters will refuse it
    std::string error;                    // empty on success
};

// Signs `updateFolder` (the server's "update" folder): to.dat.sig and one
// FileName.sig per installable entry of to.dat, all with `stamp`. `now`
// (Unix seconds) only decides the warnings: a stamp that has already expired,
// or one older than the release the folder holds.
SignResult SignTree(const std::filesystem::path& updateFolder, const SecretKey& key,
                    const ReleaseStamp& stamp, std::int64_t now);

} // namespace kt::updatesign
