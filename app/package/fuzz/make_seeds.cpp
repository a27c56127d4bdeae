// Seed corpus for package_fuzz.
//   package_fuzz_seeds inputs DIR           writes sample member files
//   package_fuzz_seeds split PACKAGE DIR    writes the package and each of its
//                                           compressed members as fuzz inputs
// The package in between is made by kt3pack from the sample files.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "kt/package/files_package.h"

using namespace kt::package;

namespace {

// A mode of 0 or more is written as one byte before the data, where the fuzz target looks for it:
// 0 selects a raw member, 1 a whole package. With the default of -1 the file holds the data alone.
bool Write(const std::string& path, const std::vector<std::uint8_t>& data, int mode = -1) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (mode >= 0) {
        out.put(static_cast<char>(mode));
    }
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// These files get no mode byte, since they are to be packed and not fed to the fuzz target
// directly. The folder must already exist, as opening a file does not create it.
int Inputs(const std::string& dir) {
    // The fixed seed makes each run write the same files.
    std::mt19937 rng(20051);
    std::vector<std::uint8_t> text;
    const char* words[] = {"battery ", "charge ", "the ", "cell ", "notebook ", "runs ", "on ", "power\r\n"};
    for (int i = 0; i < 3000; ++i) {
        const std::string w = words[rng() % 8];
        text.insert(text.end(), w.begin(), w.end());
    }
    std::vector<std::uint8_t> random(2000);
    for (auto& b : random) {
        b = static_cast<std::uint8_t>(rng());
    }
    // A small 24-bit bitmap: header bytes and a gradient.
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    // After "BM" the header is all zeros, so this only resembles a bitmap. With 16 * 16 * 3 = 768
    // pixel bytes the file has 822 bytes.
    bmp.resize(54, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bmp.push_back(static_cast<std::uint8_t>(x * 16));
            bmp.push_back(static_cast<std::uint8_t>(y * 16));
            bmp.push_back(0xFF);
        }
    }
    // One long run of a single byte, then the smallest sizes: one byte here and an empty file
    // below.
    std::vector<std::uint8_t> run(5000, 'a');
    std::vector<std::uint8_t> one = {'x'};
    // The chain stops at the first failed write, and the files after it are not written.
    bool ok = Write(dir + "/text.txt", text) && Write(dir + "/random.bin", random) &&
              Write(dir + "/Splash.bmp", bmp) && Write(dir + "/run.bin", run) && Write(dir + "/one.bin", one) &&
              Write(dir + "/empty.bin", {});
    return ok ? 0 : 1;
}

int Split(const std::string& package, const std::string& dir) {
    std::ifstream in(package, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!Write(dir + "/package", file, 1)) {
        return 1;
    }
    // The 1 is the size of the extra block; it must agree with the offsets below and with the size
    // the fuzz target opens packages with.
    TFilesPackage pkg(package, 1);
    int k = 0;
    for (const TPackageEntry& e : pkg.Entries()) {
        // The raw member: the payload after its flag and extra block.
        const auto s = static_cast<std::size_t>(file[e.Position] | (file[e.Position + 1] << 8) |
                                                (file[e.Position + 2] << 16) | (file[e.Position + 3] << 24));
        // Skips the 4-byte size, the flag byte and the one-byte extra block. The size s counts the
        // last two, so s = 102 means 100 bytes of data, starting at Position + 6.
        const std::size_t start = static_cast<std::size_t>(e.Position) + 4 + 2;
        // A flag of 0 means the member is not compressed, so it is no input for the expander; a
        // member reaching past the end of the file is passed over too.
        if (file[static_cast<std::size_t>(e.Position) + 4] == 0 || start + s - 2 > file.size()) {
            continue;
        }
        const std::vector<std::uint8_t> member(file.begin() + static_cast<std::ptrdiff_t>(start),
                                               file.begin() + static_cast<std::ptrdiff_t>(start + s - 2));
        // k grows only when a member is written, so the file names are numbered without gaps and
        // do not show the entry's place in the package.
        if (!Write(dir + "/member" + std::to_string(k++), member, 0)) {
            return 1;
        }
    }
    return 0;
}

} // namespace

// Returns 0 on success, 1 when a write failed and 2 for a wrong command or argument count.
int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "inputs" && argc == 3) {
        return Inputs(argv[2]);
    }
    if (cmd == "split" && argc == 4) {
        return Split(argv[2], argv[3]);
    }
    std::cerr << "usage: package_fuzz_seeds inputs DIR | split PACKAGE DIR\n";
    return 2;
}
