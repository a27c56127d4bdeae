/*
 * Opens or creates a package file, checks its header, and lists, finds and extracts its members.
 * The constructor keeps one locked descriptor open for the object's life and sets entryOffset_,
 * where every walk begins. Walk steps from entry to entry and hands each name and payload position
 * to a visitor; FindEntry and Entries are built on it. Extract looks a name up that way and passes
 * the position to ExtractAt, which reads the payload and expands it when its flag is set. Walks
 * share the cursor pos_, so they must not overlap on one object.
 */
#include "kt/package/files_package.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "kt/cp1251.h"
#include "kt/package/huffman.h"
#include "kt/package/packer.h"

namespace kt::package {

namespace {

constexpr std::int64_t kSignatureSize = 45;

// O_CLOEXEC keeps the descriptor, and with it the lock, from passing to programs started with
// exec.
int DefaultOpen(const std::string& path, int flags, unsigned mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

// Reads low byte first whatever the host's byte order. A stored size with its top bit set comes
// out negative, which Walk and ExtractAt both reject.
std::int32_t GetI32(const std::uint8_t* p) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) |
                            (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

bool IsRefusal(int err) {
    return err == EACCES || err == EROFS || err == EPERM || err == ETXTBSY;
}

} // namespace

const char* ExtractResultText(int result) {
    switch (result) {
    case kExtractOk:
        return "success";
    case kExtractReadFailed:
        return "the flag or the extra block could not be read";
    case kExtractNotFound:
        return "no member has that name";
    case kExtractBadSize:
        return "the entry's payload size is unreadable, negative or past the end of the file";
    case kExtractDataFailed:
        return "the member's data could not be copied or expanded (corrupt member)";
    default:
        return "unknown result";
    }
}

// The base class carries the text as UTF-8 for what(), while message_ keeps the original
// Windows-1251 bytes.
TPackageError::TPackageError(std::string_view cp1251Message)
    : std::runtime_error(kt::cp1251::ToUtf8(cp1251Message)), message_(cp1251Message) {}

// Only ASCII letters are folded, so "readme.txt" equals "README.TXT", but Cyrillic letters in
// Windows-1251 still differ by case.
std::string FoldName(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// A replacement open function must set errno on failure as open(2) does, because the choice
// between creating, falling back to reading and giving up rests on it.
TFilesPackage::TFilesPackage(std::string fileName, int extraSize, TOpenFunction open)
    : fileName_(std::move(fileName)), extraSize_(extraSize) {
    if (extraSize_ < 0) {
        throw std::invalid_argument("negative extra-block size");
    }
    if (!open) {
        open = DefaultOpen;
    }
    bool created = false;
    fd_ = open(fileName_, O_RDWR, 0);
    if (fd_ < 0 && errno == ENOENT) {
        // Create it empty and close it; a failure here shows when it is
        // opened next.
        const int c = open(fileName_, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (c >= 0) {
            ::close(c);
        }
        fd_ = open(fileName_, O_RDWR, 0);
        created = true;
    } else if (fd_ < 0 && IsRefusal(errno)) {
        // An installed program folder is read-only; reading is all an
        // existing package needs.
        fd_ = open(fileName_, O_RDONLY, 0);
        readOnly_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + fileName_);
    }
    // LOCK_NB fails at once instead of waiting. Read-only users share the lock; a read-write user
    // excludes all other holders.
    if (::flock(fd_, (readOnly_ ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        // Saved first, because close may change errno. The descriptor is closed by hand, since no
        // destructor runs when a constructor throws.
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw std::system_error(err, std::generic_category(), fileName_ + " is in use");
    }
    const bool ok = created ? WriteHeader() : ReadHeader();
    if (!ok) {
        ::close(fd_);
        fd_ = -1;
        throw TPackageError(created ? kCreateFailedMessage : kBadHeaderMessage);
    }
}

TFilesPackage::~TFilesPackage() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// All or nothing: pread may return fewer bytes than asked, so the loop goes on until n are read,
// and end of file counts as failure. The buffer may be partly filled then.
bool TFilesPackage::ReadAt(std::int64_t pos, void* buf, std::size_t n) {
    if (pos < 0) {
        return false;
    }
    auto* p = static_cast<std::uint8_t*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(pos) + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

// The -1 on failure needs no check by callers: it makes Walk stop after the first entry and
// ExtractAt refuse every size.
std::int64_t TFilesPackage::FileSize() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

bool TFilesPackage::ReadHeader() {
    std::uint8_t sig[kSignatureSize];
    if (!ReadAt(0, sig, sizeof sig) || std::memcmp(sig, kSignature.data(), sizeof sig) != 0) {
        return false;
    }
    std::uint8_t header[kHeaderSize];
    if (!ReadAt(kSignatureSize, header, sizeof header)) {
        return false;
    }
    double version = 0;
    std::memcpy(&version, header + 16, sizeof version);
    // Files of an older or equal version are accepted; only a newer one is refused.
    if (version > kFormatVersion) {
        return false;
    }
    // The first entry is found from the header size stored in the file, not from kHeaderSize.
    entryOffset_ = kSignatureSize + GetI32(header);
    return true;
}

bool TFilesPackage::WriteHeader() {
    // With no members, BuildPackage yields just the signature and header, which is a complete
    // empty package.
    const auto bytes = BuildPackage({}, PackageTimeNow(), extraSize_);
    if (!bytes) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t w = ::pwrite(fd_, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    entryOffset_ = kSignatureSize + kHeaderSize;
    return FileSize() == kSignatureSize + kHeaderSize;
}

// Moves pos_ only on success, leaving it on the entry's payload size field: a 5-byte name advances
// it by 7.
bool TFilesPackage::ReadName(std::string& name) {
    std::uint8_t len[2];
    if (!ReadAt(pos_, len, 2)) {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(len[0]) | (static_cast<std::size_t>(len[1]) << 8);
    if (n > kMaxNameLength) {
        return false;
    }
    std::string s(n, '\0');
    if (!ReadAt(pos_ + 2, s.data(), n)) {
        return false;
    }
    pos_ += 2 + static_cast<std::int64_t>(n);
    name = std::move(s);
    return true;
}

// Returns the position of the size field of the entry at which visit returned true, or -1 when the
// entries end or one is damaged.
template <typename Visit>
std::int64_t TFilesPackage::Walk(Visit&& visit) {
    const std::int64_t size = FileSize();
    pos_ = entryOffset_;
    std::string name;
    if (!ReadName(name)) {
        return -1;
    }
    for (;;) {
        if (visit(name, pos_)) {
            return pos_;
        }
        if (pos_ >= size - 1) {
            return -1;
        }
        std::uint8_t s[4];
        // A negative size would move the cursor backwards and could make the walk loop for ever.
        if (!ReadAt(pos_, s, 4) || GetI32(s) < 0) {
            return -1;
        }
        // With the size field at 207 and a payload of 10 bytes, the next entry starts at 221.
        pos_ += 4 + GetI32(s);
        if (!ReadName(name)) {
            return -1;
        }
    }
}

std::int64_t TFilesPackage::FindEntry(std::string_view name) {
    const std::string wanted = FoldName(name);
    // When several entries share a name, the first one in the file wins.
    return Walk([&](const std::string& n, std::int64_t) { return FoldName(n) == wanted; });
}

std::vector<TPackageEntry> TFilesPackage::Entries() {
    std::vector<TPackageEntry> out;
    // Returning false keeps the walk going to the end. A damaged entry ends the list quietly, with
    // the entries before it kept.
    Walk([&](const std::string& n, std::int64_t pos) {
        out.push_back({n, pos});
        return false;
    });
    return out;
}

int TFilesPackage::Extract(std::string_view name, std::vector<std::uint8_t>& stream, std::string& extra) {
    stream.clear();
    const std::int64_t p = FindEntry(name);
    if (p < 0) {
        return kExtractNotFound;
    }
    return ExtractAt(p, stream, extra);
}

// Here p is the size field's position, as FindEntry and Entries give it. The payload is a flag
// byte, the extra block and the data: with an extra block of 20 and a size of 100, 79 data bytes
// start at p + 25. Both extra and info are already filled in when only the data fails.
int TFilesPackage::ExtractAt(std::int64_t p, std::vector<std::uint8_t>& stream, std::string& extra,
                             TEntryInfo* info) {
    stream.clear();
    std::uint8_t sb[4];
    if (!ReadAt(p, sb, 4)) {
        return kExtractBadSize;
    }
    const std::int64_t s = GetI32(sb);
    // Checked before anything is allocated, so a damaged size cannot ask for more memory than the
    // file is long.
    if (s < 0 || p + s > FileSize()) {
        return kExtractBadSize;
    }
    // A payload too small for its flag and extra block: those bytes would
    // belong to the next entry.
    if (s < 1 + static_cast<std::int64_t>(extraSize_)) {
        return kExtractReadFailed;
    }
    try {
        std::uint8_t flag = 0;
        std::string block(static_cast<std::size_t>(extraSize_), '\0');
        if (!ReadAt(p + 4, &flag, 1) || !ReadAt(p + 5, block.data(), block.size())) {
            return kExtractReadFailed;
        }
        extra = std::move(block);
        const auto n = static_cast<std::size_t>(s - 1 - extraSize_);
        if (info != nullptr) {
            info->Compressed = flag != 0;
            info->StoredSize = static_cast<std::int64_t>(n);
        }
        std::vector<std::uint8_t> data(n);
        if (!ReadAt(p + 5 + extraSize_, data.data(), n)) {
            return kExtractDataFailed;
        }
        if (flag == 0) {
            stream = std::move(data);
            return kExtractOk;
        }
        if (n == 0) {
            return kExtractDataFailed;
        }
        TCompressor compressor;
        auto expanded = compressor.Expand(data);
        if (!expanded) {
            return kExtractDataFailed;
        }
        stream = std::move(*expanded);
        return kExtractOk;
    } catch (const std::bad_alloc&) {
        stream.clear();
        return kExtractReadFailed;
    }
}

} // namespace kt::package
