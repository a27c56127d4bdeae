// update-sign: makes the update server's key pair and signs its update tree.
//
//   update-sign keygen KEYFILE          new key pair; prints the public key
//   update-sign pubkey KEYFILE          prints the public key of KEYFILE
//   update-sign sign [OPTIONS] KEYFILE FOLDER
//                                       signs FOLDER/to.dat and its files as
//                                       one release (sign_options.h)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kt_version.h"
#include "sign_options.h"
#include "sign_tree.h"
#include "signature.h"

namespace {

constexpr const char* kUsage =
    "usage: update-sign keygen KEYFILE\n"
    "       update-sign pubkey KEYFILE\n"
    "       update-sign sign [--sequence N]\n"
    "                        [--expires YYYY-MM-DDTHH:MM:SSZ | --valid-days D]\n"
    "                        KEYFILE UPDATE_FOLDER\n"
    "       update-sign --help | --version\n"
    "\n"
    "sign stamps the list and every file with the release's sequence\n"
    "(default: now in Unix seconds) and the list's expiry (default: in\n"
    "30 days). Sign again before the expiry, or updaters refuse the list.\n";

int Usage() {
    (void)std::fputs(kUsage, stderr);
    return 2;
}

// Printed as a settings section, in the same form for keygen and pubkey.
void PrintPublicKey(const kt::updatesign::PublicKey& key) {
    std::printf("[Update]\nPublicKey = %s\n",
                kt::update::EncodeBase64(key.data(), key.size()).c_str());
}

} // namespace

int main(int argc, char** argv) {
    using namespace kt::updatesign;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("update-sign %s\n", KT_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        (void)std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        return Usage();
    }
    if (!kt::update::InitSodium()) {
        (void)std::fputs("update-sign: libsodium cannot start\n", stderr);
        return 1;
    }
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3) {
        const KeyPair pair = MakeKeyPair();
        if (const std::string error = WriteNewKeyFile(argv[2], pair.secretKey); !error.empty()) {
            (void)std::fprintf(stderr, "update-sign: %s\n", error.c_str());
            return 1;
        }
        PrintPublicKey(pair.publicKey);
        return 0;
    }
    if (command == "pubkey" && argc == 3) {
        std::string error;
        const auto key = ReadKeyFile(argv[2], error);
        if (!key) {
            (void)std::fprintf(stderr, "update-sign: %s\n", error.c_str());
            return 1;
        }
        PrintPublicKey(PublicKeyOf(*key));
        return 0;
    }
    if (command == "sign") {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        std::string error;
        const auto sign =
            ParseSignArguments(std::vector<std::string>(argv + 2, argv + argc), now, error);
        if (!sign) {
            (void)std::fprintf(stderr, "update-sign: %s\n", error.c_str());
            return Usage();
        }
        const auto key = ReadKeyFile(sign->keyFile, error);
        if (!key) {
            (void)std::fprintf(stderr, "update-sign: %s\n", error.c_str());
            return 1;
        }
        const SignResult result = SignTree(sign->updateFolder, *key, sign->stamp, now);
        for (const std::string& name : result.skipped) {
            (void)std::fprintf(stderr, "update-sign: skipped (the updater refuses it): %s\n",
                               name.c_str());
        }
        if (!result.error.empty()) {
            (void)std::fprintf(stderr, "update-sign: %s\n", result.error.c_str());
            return 1;
        }
        for (const std::string& warning : result.warnings) {
            (void)std::fprintf(stderr, "update-sign: warning: %s\n", warning.c_str());
        }
        for (const std::string& name : result.signedFiles) {
            std::printf("%s\n", name.c_str());
        }
        std::printf("sequence %llu, expires %s\n",
                    static_cast<unsigned long long>(sign->stamp.sequence),
                    FormatUtcTime(sign->stamp.expires).c_str());
        return 0;
    }
    return Usage();
}
