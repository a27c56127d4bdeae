// Test helpers: a program folder in a fresh temporary root, and a loopback
// server that serves an update tree signed with a test key.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "loopback_server.h"
#include "sign_tree.h"
#include "signature.h"
#include "updater.h"

namespace kt::update::testing {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file and folder below `root`, with the files' bytes.
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        out[name] = entry.is_directory() ? std::string("<dir>") : ReadText(entry.path());
    }
    return out;
}

// A temporary root holding the program folder "KTPro" (portable) and
// whatever a test puts beside it.
class TempRoot {
public:
    TempRoot() : root_(scratch_.folder()) {
        fs::create_directories(Program());
        WriteText(Program() / "portable", "");
    }
    const fs::path& Root() const { return root_; }
    fs::path Program() const { return root_ / "KTPro"; }

private:
    kt::testing::ScratchDir scratch_;
    fs::path root_;
};

class SignedServer {
public:
    SignedServer() : keys_(updatesign::MakeKeyPair()) {
        // Test traffic goes straight to 127.0.0.1, never through a proxy.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            kt::testing::UnsetEnv(name);
        }
    }

    LoopbackServer& Server() { return server_; }
    const updatesign::KeyPair& Keys() const { return keys_; }

    // The release that List and File sign from now on; at first sequence
    // 1000, expiring in a day.
    void Release(std::uint64_t sequence, std::int64_t expires = NowSeconds() + 86400) {
        stamp_ = ReleaseStamp{sequence, expires};
    }
    const ReleaseStamp& Stamp() const { return stamp_; }

    void List(const std::string& bytes, bool sign = true) {
        server_.Serve("/update/to.dat", bytes);
        if (sign) {
            server_.Serve("/update/to.dat.sig",
                          updatesign::SignList(keys_.secretKey, stamp_, bytes));
        }
    }

    // Serves `bytes` as `name`, signed for `name` in `folder`.
    void File(const std::string& name, const std::string& folder, const std::string& bytes) {
        server_.Serve("/update/" + name, bytes);
        server_.Serve("/update/" + name + ".sig",
                      updatesign::SignFile(keys_.secretKey, stamp_, name, folder, bytes));
    }

    // Serves every file of a server's update folder, as a web server would.
    void Publish(const fs::path& updateFolder) {
        for (const auto& entry : fs::directory_iterator(updateFolder)) {
            server_.Serve("/update/" + entry.path().filename().string(), ReadText(entry.path()));
        }
    }

    static std::int64_t NowSeconds() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    UpdaterConfig Config(const fs::path& program) const {
        UpdaterConfig c;
        c.programFolder = program.string();
        c.baseAddress = server_.BaseAddress();
        c.publicKey = PublicKey{};
        std::copy(keys_.publicKey.begin(), keys_.publicKey.end(), c.publicKey->begin());
        c.pause = std::chrono::milliseconds(0);
        for (DownloadLimits* l : {&c.listLimits, &c.fileLimits}) {
            l->connect = std::chrono::seconds(3);
            l->stall = std::chrono::seconds(1);
            l->total = std::chrono::seconds(8);
        }
        c.fileLimits.maxBytes = 1u << 20;
        return c;
    }

private:
    updatesign::KeyPair keys_;
    ReleaseStamp stamp_{1000, NowSeconds() + 86400};
    LoopbackServer server_;
};

} // namespace kt::update::testing
