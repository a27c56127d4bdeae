/*
 * Passes each file operation of the updater to the matching system call, with names resolved
 * against an open folder descriptor. UniqueFd owns one descriptor and closes it through the same
 * operations object that it was given. Failures come back as the system calls report them, with
 * the reason in errno.
 */
#include "update_file_ops.h"

#include <fcntl.h>
#include <unistd.h>

namespace kt::update {

int UpdateFileOps::OpenAt(int dir, const char* name, int flags, unsigned mode) {
    return ::openat(dir, name, flags | O_CLOEXEC, static_cast<mode_t>(mode));
}
int UpdateFileOps::MakeFolderAt(int dir, const char* name, unsigned mode) {
    return ::mkdirat(dir, name, static_cast<mode_t>(mode));
}
int UpdateFileOps::StatAt(int dir, const char* name, struct stat* st) {
    // A link is described itself, not what it points to, which lets callers find it with S_ISLNK.
    return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
}
int UpdateFileOps::StatFd(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
int UpdateFileOps::LinkAt(int fromDir, const char* from, int toDir, const char* to) {
    return ::linkat(fromDir, from, toDir, to, 0);
}
int UpdateFileOps::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
    return ::renameat(fromDir, from, toDir, to);
}
int UpdateFileOps::UnlinkAt(int dir, const char* name, int flags) {
    return ::unlinkat(dir, name, flags);
}
int UpdateFileOps::ChangeMode(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode));
}
ssize_t UpdateFileOps::ReadAt(int fd, void* data, size_t size, off_t offset) {
    return ::pread(fd, data, size, offset);
}

UpdateFileOps& SystemUpdateFileOps() {
    static UpdateFileOps ops;
    return ops;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Reset();
        ops_ = other.ops_;
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int UniqueFd::Reset() {
    if (fd_ < 0) {
        return 0;
    }
    const int fd = fd_;
    // Cleared before the close, so a second Reset cannot close a number that has since been
    // reused.
    fd_ = -1;
    return ops_->Close(fd);
}

} // namespace kt::update
