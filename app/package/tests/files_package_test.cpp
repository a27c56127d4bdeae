/*
 * Exercises TFilesPackage against package files built two ways: with BuildPackage, and byte by
 * byte with Entry and Header for damage a packer would not produce. The fixture writes those bytes
 * to a scratch folder, and ExtractFrom opens the package, extracts one name and closes it again.
 * The cases cover creation, name lookup, header refusal, the walk over damaged entries,
 * truncation, the read-only fallback and locking. Failures of the file system are simulated by
 * passing an open function to the constructor. Packages must be closed between steps, because an
 * open one keeps writers out.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kt/package/files_package.h"
#include "kt/package/packer.h"
#include "kt/testing/scratch_dir.h"

using namespace kt::package;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes the low byte first. The shift works on the unsigned value, so a negative size keeps its
// two's complement bytes: -5 becomes FB FF FF FF.
void Put32(Bytes& b, std::int32_t v) {
    for (int k = 0; k < 4; ++k) {
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
    }
}

// One entry written by hand: name length, name, payload size, flag, extra
// block, data. size defaults to the true payload size.
Bytes Entry(const std::string& name, const Bytes& data, std::uint8_t flag = 0,
            std::optional<std::int32_t> size = std::nullopt, std::optional<std::size_t> nameLength = std::nullopt) {
    // size and nameLength replace only the stored numbers, never the bytes that follow, so a case
    // can make an entry lie about itself. A true length of 513 is stored as 01 02, and data of 4
    // bytes gives a size of 6, counting the flag and the one-byte extra block.
    Bytes b;
    const std::size_t len = nameLength.value_or(name.size());
    b.push_back(static_cast<std::uint8_t>(len));
    b.push_back(static_cast<std::uint8_t>(len >> 8));
    b.insert(b.end(), name.begin(), name.end());
    Put32(b, size.value_or(static_cast<std::int32_t>(2 + data.size())));
    b.push_back(flag);
    b.push_back(' ');
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Signature and header of an empty package.
Bytes Header(double version = 0.01, std::int32_t headerSize = 64) {
    Bytes b = *BuildPackage({}, 45000.5, 1);
    // The fields are patched with memcpy because offset 45, right after the signature, is not
    // aligned for an integer or a double. Changing headerSize adds no bytes: a caller asking for
    // more than 64 must append the difference itself.
    std::memcpy(b.data() + 45, &headerSize, 4);
    std::memcpy(b.data() + 45 + 16, &version, 8);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) {
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

class FilesPackage : public ::testing::Test {
protected:
    // gtest constructs a new fixture for every test, so dir_ is set afresh from that test's own
    // scratch_.
    void SetUp() override { dir_ = scratch_.folder(); }

    std::string Path(const std::string& name = "ktPro.kt3") const { return (dir_ / name).string(); }

    std::string Write(const Bytes& b, const std::string& name = "ktPro.kt3") const {
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the path is returned and a package opens it. An existing file of
        // the same name is truncated, so table cases can reuse the default name.
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                         static_cast<std::streamsize>(b.size()));
        return Path(name);
    }

    Bytes Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    kt::testing::ScratchDir scratch_;
    fs::path dir_;
};

struct TExtracted {
    int result;
    Bytes data;
    std::string extra;
};

TExtracted ExtractFrom(const std::string& path, const std::string& name) {
    TFilesPackage pkg(path, 1);
    TExtracted e;
    // The buffer starts out filled so that the failing cases, which expect empty data, prove that
    // Extract clears what the caller passed in.
    e.data = Text("stale");
    // pkg lives only for this call, so its lock is gone when the caller writes or opens the same
    // path for the next case.
    e.result = pkg.Extract(name, e.data, e.extra);
    return e;
}

} // namespace

TEST_F(FilesPackage, MissingFileBecomesAnEmptyPackage) {
    {
        // The inner scope closes the new package before its bytes are read back and before
        // ExtractFrom opens it again, which the lock would otherwise refuse.
        TFilesPackage pkg(Path(), 1);
        // Entries start after the 45-byte signature and the 64-byte header: 45 + 64 = 109, which
        // is also the whole size of a package without entries.
        EXPECT_EQ(pkg.EntryOffset(), 109);
        Bytes data;
        std::string extra;
        EXPECT_EQ(pkg.Extract("Splash.bmp", data, extra), kExtractNotFound);
    }
    const Bytes b = Read(Path());
    // This has to be an ASSERT: the copies below read at fixed offsets up to 45 + 32 and would run
    // past a shorter buffer.
    ASSERT_EQ(b.size(), 109u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 45), kSignature);
    std::int32_t headerSize = 0;
    double version = 0;
    std::int32_t extraSize = 0;
    std::memcpy(&headerSize, b.data() + 45, 4);
    std::memcpy(&version, b.data() + 45 + 16, 8);
    std::memcpy(&extraSize, b.data() + 45 + 28, 4);
    EXPECT_EQ(headerSize, 64);
    EXPECT_EQ(version, 0.01);
    EXPECT_EQ(extraSize, 1);
    // The next open reads the header it wrote.
    EXPECT_EQ(ExtractFrom(Path(), "x").result, kExtractNotFound);
}

TEST_F(FilesPackage, ExtractsMembersByNameIgnoringAsciiCase) {
    const Bytes splash = Text("BM splash picture");
    Bytes text;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "Line " + std::to_string(i) + " of the reader's text.\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    const std::vector<TPackageMember> members = {
        {"Splash.bmp", splash, false},
        {"Text.txt", text, true},
        {"BatTex.bmp", Bytes(3000, 0x7F), true},
        {"\xE0.txt", Text("cyrillic"), false},  // Windows-1251 small a
    };
    std::vector<TStoredMember> stored;
    const std::string path = Write(*BuildPackage(members, PackageTimeNow(), 1, &stored));
    EXPECT_TRUE(stored[1].Compressed);
    // The 2000 lines come to 64890 bytes, so the stored form must stay below 16222. This shows
    // that the member really went through compression and was not just flagged.
    EXPECT_LT(stored[1].StoredSize, text.size() / 4);

    struct Case {
        const char* name;
        int result;
        Bytes data;
    };
    // The lookups use the spelling of the caller, not the stored one. "\xE0.TXT" matches because
    // the byte E0 is equal and only the extension needs folding, while "Splash.bm" shows that a
    // mere prefix of a stored name is no match.
    const std::vector<Case> cases = {
        {"Splash.bmp", kExtractOk, splash},
        {"SPLASH.BMP", kExtractOk, splash},
        {"text.txt", kExtractOk, text},
        {"battex.bmp", kExtractOk, Bytes(3000, 0x7F)},
        {"\xE0.TXT", kExtractOk, Text("cyrillic")},
        // Only a to z fold: capital Cyrillic A is another name.
        {"\xC0.txt", kExtractNotFound, {}},
        {"Top.bmp", kExtractNotFound, {}},
        {"Splash.bm", kExtractNotFound, {}},
    };
    for (const Case& c : cases) {
        const TExtracted e = ExtractFrom(path, c.name);
        EXPECT_EQ(e.result, c.result) << c.name;
        EXPECT_EQ(e.data, c.data) << c.name;
        if (c.result == kExtractOk) {
            EXPECT_EQ(e.extra, " ") << c.name;
        }
    }
}

TEST_F(FilesPackage, HeaderChecks) {
    const Bytes member = Entry("Top.bmp", Text("top"));
    Bytes badSignature = Cat({Header(), member});
    badSignature[3] = 't';  // "tessaline": the signature compares with case
    const Bytes header = Header();
    // A header size of 80 puts the first entry at 45 + 80 = 125. The 16 filler bytes make up the
    // difference to 64, so a reader that assumed a fixed 109 would take them for an entry.
    Bytes longHeader = Header(0.01, 80);
    longHeader.insert(longHeader.end(), 16, 0xAB);

    struct Case {
        const char* what;
        Bytes file;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"version exactly 0.01", Cat({Header(0.01), member}), true},
        {"older version", Cat({Header(0.005), member}), true},
        {"header size 80 moves the first entry", Cat({longHeader, member}), true},
        {"newer version", Cat({Header(0.02), member}), false},
        {"signature differs", badSignature, false},
        {"shorter than the header", Bytes(header.begin(), header.begin() + 100), false},
        {"empty file", {}, false},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.file);
        if (c.opens) {
            EXPECT_EQ(ExtractFrom(path, "top.bmp").data, Text("top")) << c.what;
            continue;
        }
        try {
            TFilesPackage pkg(path, 1);
            // ADD_FAILURE neither throws nor returns, so the check below that the file is
            // unchanged still runs when a bad package opens.
            ADD_FAILURE() << c.what << ": opened";
        } catch (const TPackageError& e) {
            EXPECT_EQ(e.Message(), kBadHeaderMessage) << c.what;
            EXPECT_STREQ(e.what(), "Библиотека имеет неверный заголовок!");
        }
        // A refused file must not be repaired or started anew. This matters most for the empty
        // file, which is an error here, whereas a missing file becomes a new package.
        EXPECT_EQ(Read(path), c.file) << c.what << ": the file must stay as it was";
    }
}

TEST_F(FilesPackage, EntryWalkAndExtractResults) {
    const Bytes corrupt = {0xEE, 0xEE, 0x01, 0x00};  // token table cut short
    struct Case {
        const char* what;
        Bytes entries;
        const char* name;
        int result;
        Bytes data;
    };
    // The result tells where an entry failed. For "data" the true size is 6: a claim of 100 is
    // refused as a bad size, and 1 cannot even hold the flag and the extra block, so reading them
    // fails. Damage in an entry before the wanted one gives kExtractNotFound instead, because the
    // walk stops there and never reaches "b".
    const std::vector<Case> cases = {
        {"found after skipping others", Cat({Entry("a", Text("1")), Entry("b", Text("22")), Entry("c", Text("3"))}),
         "C", kExtractOk, Text("3")},
        {"first of two alike", Cat({Entry("a", Text("first")), Entry("A", Text("second"))}), "a", kExtractOk,
         Text("first")},
        {"stored member without data", Entry("e", {}), "e", kExtractOk, {}},
        {"compressed member without data", Entry("e", {}, 1), "e", kExtractDataFailed, {}},
        {"corrupt compressed member", Entry("e", corrupt, 1), "e", kExtractDataFailed, {}},
        {"name length above 512", Cat({Entry(std::string(513, 'n'), Text("x")), Entry("b", Text("y"))}), "b",
         kExtractNotFound, {}},
        {"name cut short", Entry("abc", {}, 0, std::nullopt, 40), "abc", kExtractNotFound, {}},
        {"negative size of the wanted entry", Entry("e", Text("data"), 0, -5), "e", kExtractBadSize, {}},
        {"negative size ends the walk", Cat({Entry("a", Text("1"), 0, -5), Entry("b", Text("2"))}), "b",
         kExtractNotFound, {}},
        {"size past the end of the file", Entry("e", Text("data"), 0, 100), "e", kExtractBadSize, {}},
        {"size too small for flag and extra block", Entry("e", Text("data"), 0, 1), "e", kExtractReadFailed, {}},
        {"size 4 past the data: data cut short", Entry("e", Text("data"), 0, 8), "e", kExtractDataFailed, {}},
    };
    for (const Case& c : cases) {
        const std::string path = Write(Cat({Header(), c.entries}));
        const TExtracted e = ExtractFrom(path, c.name);
        EXPECT_EQ(e.result, c.result) << c.what;
        EXPECT_EQ(e.data, c.data) << c.what;
    }
}

TEST_F(FilesPackage, TruncatedPackageKeepsItsEarlierMembers) {
    const std::vector<TPackageMember> members = {
        {"Top.bmp", Bytes(500, 0x11), false},
        {"Text.txt", Bytes(20000, 'a'), true},
        {"MetalTex.bmp", Bytes(5000, 0x22), false},
    };
    const Bytes full = *BuildPackage(members, PackageTimeNow(), 1);
    // The 100 missing bytes all belong to the 5000 of MetalTex.bmp, the last member. The two
    // before it are still whole and must extract as if nothing had happened.
    const std::string path = Write(Bytes(full.begin(), full.end() - 100));
    EXPECT_EQ(ExtractFrom(path, "Top.bmp").data, Bytes(500, 0x11));
    EXPECT_EQ(ExtractFrom(path, "Text.txt").data, Bytes(20000, 'a'));
    EXPECT_EQ(ExtractFrom(path, "MetalTex.bmp").result, kExtractBadSize);

    // Cut inside a compressed member. The size check counts from the size
    // field itself, so a cut of up to 4 bytes shows as data cut short.
    const Bytes two = *BuildPackage({members[0], members[1]}, PackageTimeNow(), 1);
    // Ten bytes are more than the 4 the size check lets through, so the size itself is refused.
    // Three bytes pass that check, and the fault only shows when the data is read.
    EXPECT_EQ(ExtractFrom(Write(Bytes(two.begin(), two.end() - 10)), "Text.txt").result, kExtractBadSize);
    EXPECT_EQ(ExtractFrom(Write(Bytes(two.begin(), two.end() - 3)), "Text.txt").result, kExtractDataFailed);
}

TEST_F(FilesPackage, ReadOnlyPackageOpensForReading) {
    const std::string path = Write(*BuildPackage({{"Text.txt", Text("hello"), true}}, PackageTimeNow(), 1));
    // Root is not stopped by file modes, so the refusal comes from the file
    // layer, as a read-only mount would give it.
    auto readOnlyFs = [](const std::string& p, int flags, unsigned mode) {
        // The access mode is a field of several bits and not a flag, so it has to be masked out
        // before comparing. errno is set as a real open would, since the caller sees only -1 and
        // errno.
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EROFS;
            return -1;
        }
        return ::open(p.c_str(), flags, static_cast<mode_t>(mode));
    };
    {
        // The constructor must fall back to a read-only open after the refusal, and extraction
        // must work the same on that handle.
        TFilesPackage pkg(path, 1, readOnlyFs);
        EXPECT_TRUE(pkg.ReadOnly());
        Bytes data;
        std::string extra;
        EXPECT_EQ(pkg.Extract("TEXT.TXT", data, extra), kExtractOk);
        EXPECT_EQ(data, Text("hello"));
    }
    // A missing package in a read-only folder cannot be created.
    EXPECT_THROW(TFilesPackage(Path("missing.kt3"), 1, readOnlyFs), std::system_error);
    EXPECT_FALSE(fs::exists(Path("missing.kt3")));
}

TEST_F(FilesPackage, NewPackageThatCannotBeWrittenRaisesTheCreateError) {
    // Creation succeeds, but the read-write handle refuses to write.
    auto noWrites = [](const std::string& p, int flags, unsigned mode) {
        if ((flags & O_CREAT) == 0) {
            // An open without O_CREAT is quietly turned into a read-only one. The other flags
            // stay, so the open succeeds and the failure appears only at the first write of the
            // new package's header.
            flags = (flags & ~O_ACCMODE) | O_RDONLY;
        }
        return ::open(p.c_str(), flags, static_cast<mode_t>(mode));
    };
    try {
        TFilesPackage pkg(Path(), 1, noWrites);
        ADD_FAILURE() << "opened";
    } catch (const TPackageError& e) {
        // The constant checks which error was raised, and the literal below pins the text that
        // users see.
        EXPECT_EQ(e.Message(), kCreateFailedMessage);
        EXPECT_STREQ(e.what(), "Ошибка создания файловой библиотеки!");
    }
}

TEST_F(FilesPackage, OpenPackageIsLockedAgainstOtherWriters) {
    const std::string path = Write(*BuildPackage({{"a", Text("1"), false}}, PackageTimeNow(), 1));
    {
        TFilesPackage first(path, 1);
        // Both opens come from one process, so the lock must also conflict between two handles of
        // the same process. POSIX record locks taken with fcntl would not do that.
        EXPECT_THROW(TFilesPackage(path, 1), std::system_error);
    }
    auto readOnlyFs = [](const std::string& p, int flags, unsigned mode) {
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EACCES;
            return -1;
        }
        return ::open(p.c_str(), flags, static_cast<mode_t>(mode));
    };
    {
        // The reader holds a shared lock: a second reader may join it, but an open for writing
        // must fail for as long as it lives.
        TFilesPackage reader(path, 1, readOnlyFs);
        EXPECT_THROW(TFilesPackage(path, 1), std::system_error) << "a reader keeps writers out";
        EXPECT_NO_THROW(TFilesPackage(path, 1, readOnlyFs)) << "but not other readers";
    }
    EXPECT_EQ(ExtractFrom(path, "a").data, Text("1")) << "the lock ends with the object";
}
