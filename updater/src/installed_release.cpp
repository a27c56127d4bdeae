/*
 * Reads the recorded sequence number through a folder walk that creates nothing, and formats the
 * text to be recorded. A missing folder or file counts as success with sequence 0, while links,
 * read errors and malformed text give results of their own, so a caller must look at the result
 * before the sequence.
 */
#include "installed_release.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>

#include "folder_walk.h"

namespace kt::update {
namespace {

// The largest 64-bit number takes 20 digits and a newline, 21 bytes, so 32 leaves room.
constexpr std::size_t kMaxText = 32;

InstalledRelease Parse(const std::string& text) {
    InstalledRelease out;
    std::string_view digits = text;
    if (!digits.empty() && digits.back() == '\n') {
        digits.remove_suffix(1);
    }
    // from_chars takes no sign or leading space and reports overflow. "42\n" gives 42, but "12x"
    // stops early and is Damaged although sequence already holds 12.
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), out.sequence);
    out.result = (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
                     ? InstalledRelease::Result::Damaged
                     : InstalledRelease::Result::Ok;
    return out;
}

} // namespace

InstalledRelease ReadInstalledRelease(UpdateFileOps& ops, int programFolder) {
    InstalledRelease out;
    TFolderWalk walk(ops, programFolder, false);
    const TFolderWalk::Opened data = walk.Open(kReleaseFolder);
    switch (data.result) {
    case TFolderWalk::Result::Ok:
        break;
    case TFolderWalk::Result::Missing:
        out.result = InstalledRelease::Result::Ok;
        return out;
    case TFolderWalk::Result::Link:
        out.result = InstalledRelease::Result::Link;
        return out;
    case TFolderWalk::Result::Failed:
        // The result is still Failed from its initializer, so only the errno is added.
        out.error = data.error;
        return out;
    }
    const UniqueFd file(ops, ops.OpenAt(data.fd, kReleaseFile, O_RDONLY | O_NOFOLLOW, 0));
    if (!file.Valid()) {
        if (errno == ENOENT) {
            out.result = InstalledRelease::Result::Ok;
        } else if (errno == ELOOP) {
            out.result = InstalledRelease::Result::Link;
        } else {
            out.error = errno;
        }
        return out;
    }
    std::string text;
    // One byte more than allowed, so that an overlong file is noticed instead of cut.
    char piece[kMaxText + 1];
    for (;;) {
        const ssize_t n =
            ops.ReadAt(file.Get(), piece, sizeof piece, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            out.error = errno;
            return out;
        }
        if (n == 0) {
            break;
        }
        text.append(piece, static_cast<std::size_t>(n));
        if (text.size() > kMaxText) {
            out.result = InstalledRelease::Result::Damaged;
            return out;
        }
    }
    return Parse(text);
}

std::string InstalledReleaseText(std::uint64_t sequence) {
    return std::to_string(sequence) + "\n";
}

} // namespace kt::update
