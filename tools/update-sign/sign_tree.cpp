#include "sign_tree.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "atomic_file.h"
#include "kt/errno_text.h"
#include "signature.h"
#include "update_list.h"

namespace kt::updatesign {
namespace {

// The updater reads no more of a list than this.
constexpr std::uintmax_t kListCap = 64u << 10;

// An empty file is a success with empty output; only a failed open or a read error gives false.
bool ReadFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

KeyPair MakeKeyPair() {
    // libsodium has to be initialised before use, and repeating the call is harmless.
    update::InitSodium();
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

std::string SecretKeyText(const SecretKey& key) {
    return update::EncodeBase64(key.data(), key.size()) + "\n";
}

std::optional<SecretKey> ParseSecretKey(std::string_view text) {
    // The decoder below is given no characters to ignore, so the line end has to be removed first.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    update::InitSodium();
    SecretKey key{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Success alone is not enough: decoding can stop early at a foreign character, which the end
    // check catches, and a valid but shorter text, say 32 bytes, fails the length check.
    if (sodium_base642bin(key.data(), key.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != key.size()) {
        return std::nullopt;
    }
    return key;
}

// libsodium's 64-byte secret key contains the public key, so the key file need not store it
// separately.
PublicKey PublicKeyOf(const SecretKey& key) {
    PublicKey pub{};
    crypto_sign_ed25519_sk_to_pk(pub.data(), key.data());
    return pub;
}

std::string WriteNewKeyFile(const std::filesystem::path& path, const SecretKey& key) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return path.string() + ": " + kt::ErrnoText(errno);
    }
    const std::string text = SecretKeyText(key);
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    ::fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        return path.string() + ": " + kt::ErrnoText(ok ? errno : error);
    }
    return {};
}

std::optional<SecretKey> ReadKeyFile(const std::filesystem::path& path, std::string& error) {
    std::string text;
    if (!ReadFile(path, text)) {
        error = path.string() + ": cannot read";
        return std::nullopt;
    }
    auto key = ParseSecretKey(text);
    if (!key) {
        error = path.string() + ": not a secret key file";
    }
    return key;
}

std::string Sign(const SecretKey& key, std::string_view message) {
    update::InitSodium();
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.data());
    return signature;
}

std::string SignList(const SecretKey& key, const ReleaseStamp& stamp, std::string_view list) {
    using update::RecordKind;
    return update::EncodeRecord(RecordKind::List, stamp,
                                Sign(key, update::RecordMessage(RecordKind::List, stamp, list)));
}

std::string SignFile(const SecretKey& key, const ReleaseStamp& stamp, std::string_view fileName,
                     std::string_view folder, std::string_view bytes) {
    using update::RecordKind;
    const std::string content = update::FileSignatureMessage(fileName, folder, bytes);
    return update::EncodeRecord(RecordKind::File, stamp,
                                Sign(key, update::RecordMessage(RecordKind::File, stamp, content)));
}

SignResult SignTree(const std::filesystem::path& updateFolder, const SecretKey& key,
                    const ReleaseStamp& stamp, std::int64_t now) {
    SignResult result;
    const std::filesystem::path listPath = updateFolder / "to.dat";
    std::string list;
    if (!ReadFile(listPath, list)) {
        result.error = listPath.string() + ": cannot read";
        return result;
    }
    if (list.size() > kListCap) {
        result.error = listPath.string() + ": longer than the 64 KiB the updater reads";
        return result;
    }
    const std::vector<update::Tupdate> entries = update::ParseUpdateList(list);

    // A server file has one signature, which names one folder.
    std::map<std::string, std::string> folders;
    for (const update::Tupdate& e : entries) {
        if (e.FileName.empty() && e.Title.empty() && e.Folder.empty()) {
            continue;
        }
        if (!update::IsInstallable(e)) {
            result.skipped.push_back(e.FileName);
            continue;
        }
        auto [it, added] = folders.emplace(e.FileName, e.Folder);
        if (!added && it->second != e.Folder) {
            result.error = e.FileName + ": listed for two folders; one file has one signature";
            return result;
        }
    }

    // The release the folder published before (its list is gone, so only
    // the stamp can be read): updaters that installed it refuse anything older.
    std::string previous;
    if (ReadFile(updateFolder / "to.dat.sig", previous)) {
        const auto record = update::DecodeRecord(update::RecordKind::List, previous);
        if (record && record->stamp.sequence > stamp.sequence) {
            result.warnings.push_back(
                "sequence " + std::to_string(stamp.sequence) + " is older than the " +
                std::to_string(record->stamp.sequence) +
                " signed before; updaters that installed that one refuse this list");
        }
    }
    if (stamp.expires <= now) {
        result.warnings.push_back("the list has already expired; updaters refuse it");
    }

    std::vector<std::pair<std::string, std::string>> outputs; // name, signature
    outputs.emplace_back("to.dat.sig", SignList(key, stamp, list));
    for (const auto& [name, folder] : folders) {
        std::string bytes;
        if (!ReadFile(updateFolder / name, bytes)) {
            result.error = (updateFolder / name).string() + ": cannot read";
            return result;
        }
        outputs.emplace_back(name + ".sig", SignFile(key, stamp, name, folder, bytes));
    }
    for (const auto& [name, signature] : outputs) {
        if (const FileResult written = WriteFileAtomically(updateFolder / name, signature);
            !written) {
            result.error = written.message;
            return result;
        }
        result.signedFiles.push_back(name);
    }
    return result;
}

} // namespace kt::updatesign
