// File operations for the updater's tests: single calls fail as a full disk
// or a broken folder would, and a test can change the disk at a chosen
// moment, as another process could.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <set>

#include "update_file_ops.h"

namespace kt::update::testing {

class ScriptedOps : public UpdateFileOps {
public:
    int failWriteErrno = 0;
    std::set<int> failRenames; // these renames, counted from 0, fail with EIO
    int failLinkErrno = 0;
    int failFileModeErrno = 0;
    // Before a staged file's mode is set: after every check, before any move.
    std::function<void()> beforeFileMode;
    // Before a folder is made, with where and what.
    std::function<void(int dir, const char* name)> beforeMakeFolder;

    ssize_t Write(int fd, const void* data, size_t size) override {
        if (failWriteErrno != 0) {
            errno = failWriteErrno;
            return -1;
        }
        return UpdateFileOps::Write(fd, data, size);
    }
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (failRenames.count(renames_++) != 0) {
            errno = EIO;
            return -1;
        }
        return UpdateFileOps::RenameAt(fromDir, from, toDir, to);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (failLinkErrno != 0) {
            errno = failLinkErrno;
            return -1;
        }
        return UpdateFileOps::LinkAt(fromDir, from, toDir, to);
    }
    int ChangeMode(int fd, unsigned mode) override {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            if (beforeFileMode) {
                beforeFileMode();
            }
            if (failFileModeErrno != 0) {
                errno = failFileModeErrno;
                return -1;
            }
        }
        return UpdateFileOps::ChangeMode(fd, mode);
    }
    int MakeFolderAt(int dir, const char* name, unsigned mode) override {
        if (beforeMakeFolder) {
            beforeMakeFolder(dir, name);
        }
        return UpdateFileOps::MakeFolderAt(dir, name, mode);
    }

private:
    int renames_ = 0;
};

} // namespace kt::update::testing
