// Fuzz target for the package reader and the expander. The first input byte
// picks the mode: even, the rest is a raw compressed member for
// TCompressor::Expand; odd, the rest is a whole package file, opened from
// memory and extracted member by member.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "kt/package/files_package.h"
#include "kt/package/huffman.h"
#include "kt/package/packer.h"

using namespace kt::package;

namespace {

void FuzzMember(std::span<const std::uint8_t> member) {
    TCompressor compressor;
    const auto out = compressor.Expand(member);
    if (!out || out->size() > 4096) {
        return;
    }
    // Whatever expands must survive a round trip through the compressor.
    const auto again = CompressMember(*out);
    if (!again) {
        std::abort();
    }
    TCompressor second;
    const auto back = second.Expand(*again);
    if (!back || *back != *out) {
        std::abort();
    }
}

void FuzzPackage(std::span<const std::uint8_t> file) {
    const int mfd = ::memfd_create("package", 0);
    if (mfd < 0) {
        return;
    }
    if (!file.empty() && ::write(mfd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        ::close(mfd);
        return;
    }
    auto open = [mfd](const std::string&, int, unsigned) { return ::dup(mfd); };
    try {
        TFilesPackage pkg("fuzz.kt3", 1, open);
        std::vector<std::uint8_t> data;
        std::string extra;
        for (const char* name : {"Splash.bmp", "text.txt", "missing"}) {
            const int r = pkg.Extract(name, data, extra);
            if (r != kExtractOk && !data.empty()) {
                std::abort();
            }
        }
        for (const TPackageEntry& e : pkg.Entries()) {
            pkg.ExtractAt(e.Position, data, extra);
        }
    } catch (const TPackageError&) {
    }
    ::close(mfd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        FuzzMember(rest);
    } else {
        FuzzPackage(rest);
    }
    return 0;
}
