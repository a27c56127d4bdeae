// A fresh folder per test, removed afterwards, so that tests run in
// parallel without sharing a name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace kt::testing {

// Creates a uniquely named folder on construction and deletes it with everything inside on
// destruction, so the folder lives as long as the object's scope. ReadBytes and WriteBytes move
// whole files in binary, on any path, such as one built with operator/.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        // An empty or relative TMPDIR gives way to /tmp, so the path holds even if the working
        // directory changes.
        std::string tmpl =
            std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kt-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so path_ is taken afterwards.
        if (::mkdtemp(tmpl.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::filesystem::path folder() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // ofstream creates no missing folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace kt::testing
