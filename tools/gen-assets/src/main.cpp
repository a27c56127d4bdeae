// gen-assets --text SOURCE --out FOLDER
// Writes Splash.bmp, Top.bmp, Top@2x.bmp (the header picture for displays
// of twice the density), BatTex.bmp, MetalTex.bmp and Text.txt (the reading
// text converted to Windows-1251) into FOLDER.
#include "bmp.h"
#include "kt_version.h"
#include "pictures.h"
#include "reading_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes beside the target and renames, so that an interrupted build never
// leaves a half-written member for the packer.
bool WriteFile(const fs::path& path, std::string_view bytes) {
    // Appending to the whole name keeps the temporary file in the target's folder, so the rename
    // stays within one file system: Top.bmp goes through Top.bmp.tmp.
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail to reach the disk only at this point, so the stream is closed
        // before it is tested. A failed open or write also leaves the stream in a failed state, so
        // one test covers all three.
        out.close();
        if (!out) {
            std::cerr << "gen-assets: cannot write " << tmp << "\n";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::cerr << "gen-assets: cannot rename " << tmp << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

bool WriteBmp(const fs::path& path, const kt::assets::Image& img) {
    // The vector needs a name because WriteFile gets only a view into its memory.
    const std::vector<std::uint8_t> bytes = kt::assets::EncodeBmp24(img);
    return WriteFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

constexpr const char* kUsage = "usage: gen-assets --text SOURCE --out FOLDER\n"
                               "       gen-assets --help | --version\n";

int Usage() {
    std::cerr << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path text_source;
    fs::path out_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::cout << "gen-assets " << KT_VERSION << "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // An option given last, without a value, fails this test and ends in Usage(). If an option
        // is repeated, the later value wins.
        if (arg == "--text" && i + 1 < argc) {
            text_source = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            out_dir = argv[++i];
        } else {
            return Usage();
        }
    }
    if (text_source.empty() || out_dir.empty()) {
        return Usage();
    }

    // Binary mode hands line ends to ToShippedText as they are stored.
    std::ifstream in(text_source, std::ios::binary);
    if (!in) {
        std::cerr << "gen-assets: cannot read " << text_source << "\n";
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const kt::assets::ShippedText text = kt::assets::ToShippedText(source);
    if (!text.error.empty()) {
        std::cerr << "gen-assets: " << text_source.string() << ", " << text.error << "\n";
        return 1;
    }

    std::error_code ec;
    // The return value is false for a folder that already exists, so only ec tells a failure.
    fs::create_directories(out_dir, ec);
    if (ec) {
        std::cerr << "gen-assets: cannot create " << out_dir << ": " << ec.message() << "\n";
        return 1;
    }
    // The chain stops at the first failure: later pictures are neither drawn nor written, while
    // files already renamed into place stay.
    const bool ok = WriteBmp(out_dir / "Splash.bmp", kt::assets::DrawSplash()) &&
                    WriteBmp(out_dir / "Top.bmp", kt::assets::DrawTop()) &&
                    WriteBmp(out_dir / "Top@2x.bmp", kt::assets::DrawTop(2)) &&
                    WriteBmp(out_dir / "BatTex.bmp", kt::assets::DrawBatteryLabel()) &&
                    WriteBmp(out_dir / "MetalTex.bmp", kt::assets::DrawMetal()) &&
                    WriteFile(out_dir / "Text.txt", text.bytes);
    return ok ? 0 : 1;
}
