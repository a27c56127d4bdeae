// kt3pack: the packing tool of the data package.
//
//   kt3pack create PACKAGE [--compress NAME]... FILE...
//   kt3pack list PACKAGE
//   kt3pack extract PACKAGE NAME OUTFILE
//
// File and member names on the command line are UTF-8; members are named in
// Windows-1251, as the program reads them.
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kt/cp1251.h"
#include "kt/errno_text.h"
#include "kt/package/files_package.h"
#include "kt/package/huffman.h"
#include "kt/package/packer.h"
#include "kt_version.h"

namespace fs = std::filesystem;
using namespace kt::package;

namespace {

// Create builds with this size, and List and Extract open with it. The three must agree, so that a
// package is read with the layout it was written in.
constexpr int kExtraSize = 1;

constexpr const char* kUsage = "usage: kt3pack create PACKAGE [--compress NAME]... FILE...\n"
                               "       kt3pack list PACKAGE\n"
                               "       kt3pack extract PACKAGE NAME OUTFILE\n"
                               "       kt3pack --help | --version\n";

// Status 2 marks a wrong command line, apart from the 1 that Fail gives for work that went wrong.
int Usage() {
    std::cerr << kUsage;
    return 2;
}

int Fail(const std::string& what) {
    std::cerr << "kt3pack: " << what << "\n";
    return 1;
}

// Takes the whole file into memory. An empty file gives an empty vector and true, so it can become
// a member; a file that cannot be opened gives false.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes data to path through a temporary file beside it, so that a failed
// run leaves no half-written file and a reader never sees one.
bool WriteFileAtomic(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error) {
    const fs::path target(path);
    std::string tmpl = (target.parent_path().empty() ? fs::path(".") : target.parent_path()) /
                       ("." + target.filename().string() + ".XXXXXX");
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        error = std::string("cannot create a file beside ") + path + ": " + kt::ErrnoText(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        ok = w > 0;
        if (ok) {
            done += static_cast<std::size_t>(w);
        }
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    const int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        error = std::string("cannot write ") + path + ": " + kt::ErrnoText(errno ? errno : err);
        ::unlink(tmpl.c_str());
    }
    return ok;
}

// Reads all members and builds the package in memory before touching the disk, so that an error up
// to that point leaves an existing package as it was.
int Create(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string package = argv[2];
    std::vector<std::string> files;
    std::set<std::string> compress;  // folded member names
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--compress") {
            if (i + 1 >= argc) {
                return Usage();
            }
            // Folded here and compared with folded member names below, so TEXT.TXT selects
            // Text.txt. The matching waits until all arguments are read, so the option may come
            // before or after its file.
            compress.insert(FoldName(kt::cp1251::FromUtf8(argv[++i])));
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        return Usage();
    }
    std::vector<TPackageMember> members;
    std::set<std::string> seen;
    std::set<std::string> compressed;
    for (const std::string& f : files) {
        TPackageMember m;
        // Only the last part of the path is kept: in/Text.txt becomes Text.txt. A path ending in a
        // slash has no last part and is refused.
        m.Name = kt::cp1251::FromUtf8(fs::path(f).filename().string());
        if (m.Name.empty()) {
            return Fail("no file name in " + f);
        }
        // The length is counted after the conversion, in Windows-1251 bytes, where a Cyrillic
        // letter takes one byte and not the two of UTF-8.
        if (m.Name.size() > kMaxNameLength) {
            return Fail("member name longer than 512 bytes: " + f);
        }
        const std::string folded = FoldName(m.Name);
        if (!seen.insert(folded).second) {
            // Lookup takes the first match; a second member of the same
            // name could never be read.
            return Fail("two members named " + kt::cp1251::ToUtf8(m.Name));
        }
        if (!ReadFile(f, m.Data)) {
            return Fail("cannot read " + f);
        }
        m.Compress = compress.count(folded) != 0;
        if (m.Compress) {
            compressed.insert(folded);
        }
        members.push_back(std::move(m));
    }
    // A mistyped name would otherwise leave its file uncompressed without a word.
    for (const std::string& c : compress) {
        if (!compressed.count(c)) {
            return Fail("--compress names no member: " + kt::cp1251::ToUtf8(c));
        }
    }
    std::vector<TStoredMember> stored;
    std::string error;
    const auto bytes = BuildPackage(members, PackageTimeNow(), kExtraSize, &stored, &error);
    if (!bytes) {
        return Fail(error);
    }
    // stored runs parallel to members. A member that could not be compressed is only reported: the
    // package is still written and the status stays 0.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].Compress && !stored[i].Compressed) {
            std::cerr << "kt3pack: " << kt::cp1251::ToUtf8(members[i].Name)
                      << " is beyond the compressed format's limits; stored as it is\n";
        }
    }
    if (!WriteFileAtomic(package, *bytes, error)) {
        return Fail(error);
    }
    return 0;
}

// Opens an existing package; TFilesPackage would create a missing one.
bool Exists(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file passes, while a folder does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int List(int argc, char** argv) {
    if (argc != 3) {
        return Usage();
    }
    if (!Exists(argv[2])) {
        return Fail(std::string("no package ") + argv[2]);
    }
    TFilesPackage pkg(argv[2], kExtraSize);
    std::cout << "name\tstored size\tcompressed\texpanded size\n";
    int rc = 0;
    for (const TPackageEntry& e : pkg.Entries()) {
        std::vector<std::uint8_t> data;
        std::string extra;
        TEntryInfo info;
        // Each member is expanded in full to learn its size, which also tests its data. A damaged
        // one gets an error code in its row, and the listing goes on but ends with status 1.
        const int r = pkg.ExtractAt(e.Position, data, extra, &info);
        std::cout << kt::cp1251::ToUtf8(e.Name) << '\t' << info.StoredSize << '\t' << (info.Compressed ? 1 : 0) << '\t';
        if (r == kExtractOk) {
            std::cout << data.size() << '\n';
        } else {
            std::cout << "error " << r << '\n';
            rc = 1;
        }
    }
    return rc;
}

int Extract(int argc, char** argv) {
    if (argc != 5) {
        return Usage();
    }
    if (!Exists(argv[2])) {
        return Fail(std::string("no package ") + argv[2]);
    }
    TFilesPackage pkg(argv[2], kExtraSize);
    std::vector<std::uint8_t> data;
    std::string extra;
    // OUTFILE is written only after the member has been expanded, so a failed extraction neither
    // creates nor replaces it.
    const int r = pkg.Extract(kt::cp1251::FromUtf8(argv[3]), data, extra);
    if (r != kExtractOk) {
        return Fail(std::string(argv[3]) + ": " + std::to_string(r) + " (" + ExtractResultText(r) + ")");
    }
    std::string error;
    if (!WriteFileAtomic(argv[4], data, error)) {
        return Fail(error);
    }
    return 0;
}

} // namespace

// An unknown command falls through to the usage text and status 2; a standard exception from a
// command becomes a message and status 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string cmd = argv[1];
    if (cmd == "--version") {
        std::cout << "kt3pack " << KT_VERSION << "\n";
        return 0;
    }
    if (cmd == "--help" || cmd == "-h") {
        std::cout << kUsage;
        return 0;
    }
    try {
        if (cmd == "create") {
            return Create(argc, argv);
        }
        if (cmd == "list") {
            return List(argc, argv);
        }
        if (cmd == "extract") {
            return Extract(argc, argv);
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return Usage();
}
