// The system calls of an installation, on top of the ones a save uses. Every
// call works relative to an open folder and follows no link, so that a path
// below the program folder is walked one step at a time and a planted link
// is seen instead of followed. Tests replace single calls to fail or to
// change the disk at a chosen moment; each returns what the system call
// returns and sets errno the same way.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "atomic_file.h"

namespace kt::update {

class UpdateFileOps : public FileOps {
public:
    // openat(); the caller adds O_NOFOLLOW where a link must not be followed.
    virtual int OpenAt(int dir, const char* name, int flags, unsigned mode);
    virtual int MakeFolderAt(int dir, const char* name, unsigned mode);
    // fstatat() without following a link.
    virtual int StatAt(int dir, const char* name, struct stat* st);
    virtual int StatFd(int fd, struct stat* st);
    // A second name for a file (not for what a link points to).
    virtual int LinkAt(int fromDir, const char* from, int toDir, const char* to);
    virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to);
    // unlinkat(); AT_REMOVEDIR in `flags` removes an empty folder.
    virtual int UnlinkAt(int dir, const char* name, int flags);
    virtual int ChangeMode(int fd, unsigned mode);
    virtual ssize_t ReadAt(int fd, void* data, size_t size, off_t offset);
};

// The real system calls.
UpdateFileOps& SystemUpdateFileOps();

// An open descriptor, closed through the seam when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    UniqueFd(UpdateFileOps& ops, int fd) : ops_(&ops), fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : ops_(other.ops_), fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now; the close's result, 0 when nothing was open.
    int Reset();

private:
    UpdateFileOps* ops_ = nullptr;
    int fd_ = -1;
};

} // namespace kt::update
