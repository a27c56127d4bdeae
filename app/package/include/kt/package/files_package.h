// The data package: one file holding the program's pictures, textures and
// reader text. A package object opens the file, checks its header, finds a
// member by name and hands its bytes to the caller, expanding a compressed
// member first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kt::package {

// The signature line at offset 0, CR LF included.
inline constexpr std::string_view kSignature = "-= Tessaline Store Format, build Quorvex =-\r\n";
inline constexpr int kHeaderSize = 64;
inline constexpr double kFormatVersion = 0.01;
inline constexpr std::size_t kMaxNameLength = 512;

// The error messages of Create, as stored: Windows-1251 text.
// "The library has an invalid header!"
inline constexpr std::string_view kBadHeaderMessage =
    "\xC1\xE8\xE1\xEB\xE8\xEE\xF2\xE5\xEA\xE0 \xE8\xEC\xE5\xE5\xF2 "
    "\xED\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA!";
// "Error creating the file library!"
inline constexpr std::string_view kCreateFailedMessage =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xEE\xE7\xE4\xE0\xED\xE8\xFF "
    "\xF4\xE0\xE9\xEB\xEE\xE2\xEE\xE9 \xE1\xE8\xE1\xEB\xE8\xEE\xF2\xE5\xEA\xE8!";

// Results of Extract.
enum : int {
    kExtractOk = 0,
    kExtractReadFailed = -3,    // flag or extra block unreadable, work objects failed
    kExtractNotFound = -6,      // no member has that name
    kExtractBadSize = -7,       // payload size unreadable, negative or past the end
    kExtractDataFailed = -8,    // copying or expanding failed; corrupt member
};

// What a result of Extract means, in English, for tools and logs.
const char* ExtractResultText(int result);

// A header that fails its checks, or a new package that cannot be set up.
// what() is the message as UTF-8; Message() keeps the stored Windows-1251
// bytes.
class TPackageError : public std::runtime_error {
public:
    explicit TPackageError(std::string_view cp1251Message);
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// Opens a file as open(2) does; a seam for tests that need a refusal
// (EACCES, EROFS) which root would not get from the file system.
using TOpenFunction = std::function<int(const std::string& path, int flags, unsigned mode)>;

// Fold of a member name: only the ASCII letters a to z become upper case.
std::string FoldName(std::string_view name);

// What ExtractAt found out about an entry's payload.
struct TEntryInfo {
    bool Compressed = false;
    std::int64_t StoredSize = -1;  // data bytes after the flag and extra block
};

// One entry as the entry walk finds it.
struct TPackageEntry {
    std::string Name;           // as stored
    std::int64_t Position = 0;  // just after the name: where its payload size is
};

class TFilesPackage {
public:
    // Opens the package, or creates an empty one (signature and header, 109
    // bytes) when the file does not exist. The file stays locked against
    // other writers until the object is destroyed. A package that cannot be
    // opened for writing (an installed, read-only program folder) is opened
    // for reading: the reader never writes to an existing package.
    // Throws TPackageError for a bad header or a failed set-up, and
    // std::system_error when the file cannot be opened or is locked.
    TFilesPackage(std::string fileName, int extraSize, TOpenFunction open = {});
    ~TFilesPackage();
    TFilesPackage(const TFilesPackage&) = delete;
    TFilesPackage& operator=(const TFilesPackage&) = delete;

    // Finds the member and returns its bytes in stream (cleared on failure)
    // and its extra block in extra. Result kExtractOk or one of the codes
    // above.
    int Extract(std::string_view name, std::vector<std::uint8_t>& stream, std::string& extra);

    // The file position just after the name of the first entry whose name
    // matches, or -1.
    std::int64_t FindEntry(std::string_view name);

    // Every entry the walk reaches, in file order (for listing tools).
    std::vector<TPackageEntry> Entries();

    // Extract for the entry whose name ends at position (from Entries).
    int ExtractAt(std::int64_t position, std::vector<std::uint8_t>& stream, std::string& extra,
                  TEntryInfo* info = nullptr);

    const std::string& FileName() const { return fileName_; }
    std::int64_t EntryOffset() const { return entryOffset_; }
    int ExtraSize() const { return extraSize_; }
    bool ReadOnly() const { return readOnly_; }

private:
    bool ReadHeader();
    bool WriteHeader();
    bool ReadAt(std::int64_t pos, void* buf, std::size_t n);
    std::int64_t FileSize() const;
    // Reads a name length and name at pos_; false when short or too long.
    bool ReadName(std::string& name);
    template <typename Visit>
    std::int64_t Walk(Visit&& visit);

    int fd_ = -1;
    std::string fileName_;
    std::int64_t entryOffset_ = 0;
    int extraSize_ = 0;
    bool readOnly_ = false;
    std::int64_t pos_ = 0;  // the file position of the entry walk
};

} // namespace kt::package
