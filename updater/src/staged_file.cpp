/*
 * Carries one new file from a staging folder to its target and can take it back out. A caller runs
 * Create, Write and Flush, may read the bytes back with AppendContents, then calls KeepOld and
 * SetMode before Unchanged and MoveInto. The device and inode noted by Create identify the file
 * from then on, because a name can be rebound to something else. Undo and the destructor decide
 * from where_ and kept_ what is still theirs to remove. The int results are 0 or an errno value.
 */
#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace kt::update {

TStagedFile::TStagedFile(UpdateFileOps& ops, int staging, std::string name)
    : ops_(ops), staging_(staging), name_(std::move(name)) {}

// After a move the staging name no longer exists, so it is unlinked only before one. The kept link
// stays when Undo could not put it back, as it may then be the old file's last name.
TStagedFile::~TStagedFile() {
    fd_.Reset();
    if (where_ == Where::Staging) {
        ops_.UnlinkAt(staging_, name_.c_str(), 0);
    }
    if (!kept_.empty() && !keepOld_) {
        ops_.UnlinkAt(staging_, kept_.c_str(), 0);
    }
}

int TStagedFile::Create() {
    fd_ = UniqueFd(
        ops_, ops_.OpenAt(staging_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!fd_.Valid()) {
        return errno;
    }
    struct stat st {};
    if (ops_.StatFd(fd_.Get(), &st) != 0) {
        // Saved first, because the unlink and the close below can overwrite errno.
        const int error = errno;
        ops_.UnlinkAt(staging_, name_.c_str(), 0);
        fd_.Reset();
        return error;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    where_ = Where::Staging;
    return 0;
}

int TStagedFile::Write(const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ops_.Write(fd_.Get(), data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing is turned into EIO, or the loop would never end.
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int TStagedFile::Flush() {
    return ops_.Fsync(fd_.Get()) == 0 ? 0 : errno;
}

int TStagedFile::AppendContents(std::string& out, std::uint64_t cap) {
    struct stat st {};
    if (ops_.StatFd(fd_.Get(), &st) != 0) {
        return errno;
    }
    if (static_cast<std::uint64_t>(st.st_size) > cap) {
        return EFBIG;
    }
    out.reserve(out.size() + static_cast<std::size_t>(st.st_size));
    char piece[1 << 16];
    std::uint64_t read = 0;
    for (;;) {
        const ssize_t n = ops_.ReadAt(fd_.Get(), piece, sizeof piece, static_cast<off_t>(read));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        read += static_cast<std::uint64_t>(n);
        // The size checked above can be outdated if the file grows, so the bytes really read are
        // held to the cap too.
        if (read > cap) {
            return EFBIG;
        }
        out.append(piece, static_cast<std::size_t>(n));
    }
}

int TStagedFile::SetMode(unsigned mode) {
    return ops_.ChangeMode(fd_.Get(), mode) == 0 ? 0 : errno;
}

bool TStagedFile::Unchanged() {
    struct stat st {};
    return ops_.StatAt(staging_, name_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == device_ && st.st_ino == inode_;
}

// A second link, not a rename, so the target keeps its name until MoveInto replaces it in one
// step.
int TStagedFile::KeepOld(int folder, const std::string& target, const std::string& keptName) {
    if (ops_.LinkAt(folder, target.c_str(), staging_, keptName.c_str()) != 0) {
        return errno;
    }
    kept_ = keptName;
    return 0;
}

int TStagedFile::MoveInto(int folder, const std::string& target) {
    if (ops_.RenameAt(staging_, name_.c_str(), folder, target.c_str()) != 0) {
        return errno;
    }
    where_ = Where::Target;
    folder_ = folder;
    target_ = target;
    return 0;
}

bool TStagedFile::Undo() {
    if (where_ != Where::Target) {
        return true;
    }
    if (!kept_.empty()) {
        if (ops_.RenameAt(staging_, kept_.c_str(), folder_, target_.c_str()) != 0) {
            keepOld_ = true;
            return false;
        }
        // Two entries for one target keep two names of one old file; the
        // second rename finds both names one file and leaves the kept one,
        // which the destructor removes.
        where_ = Where::Gone;
        return true;
    }
    // Only this file goes: when two entries name one new file, the later
    // one replaced this one, and its own Undo has already removed it.
    struct stat st {};
    if (ops_.StatAt(folder_, target_.c_str(), &st) != 0) {
        // A target that is already gone counts as undone.
        return errno == ENOENT;
    }
    if (st.st_dev == device_ && st.st_ino == inode_ &&
        ops_.UnlinkAt(folder_, target_.c_str(), 0) != 0) {
        return false;
    }
    where_ = Where::Gone;
    return true;
}

} // namespace kt::update
