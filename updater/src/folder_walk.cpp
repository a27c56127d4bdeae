/*
 * Opens folders below an open root one path step at a time and keeps each descriptor in a cache
 * keyed by its relative path, so later walks start from folders already held. When creation is
 * allowed, missing steps are made and remembered, and the destructor tries to remove them again.
 * Callers only borrow the descriptors: they last as long as the walk, and the root is never closed
 * here.
 */
#include "folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace kt::update {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
constexpr unsigned kFolderMode = 0755;

} // namespace

TFolderWalk::TFolderWalk(UpdateFileOps& ops, int root, bool create)
    : ops_(ops), root_(root), create_(create) {}

TFolderWalk::~TFolderWalk() {
    // Newest first, so that a folder is empty when its parent goes. A folder
    // that is not empty stays.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        // The parent is always in the cache, since Open reaches a folder only through it, and its
        // descriptor is still open because members are destroyed after this body.
        const int parent = it->first.empty() ? root_ : open_.at(it->first).Get();
        ops_.UnlinkAt(parent, it->second.c_str(), AT_REMOVEDIR);
    }
}

TFolderWalk::Opened TFolderWalk::Step(int parent, const std::string& name,
                                      const std::string& path) {
    Opened out;
    int fd = ops_.OpenAt(parent, name.c_str(), kFolderFlags, 0);
    int error = errno;
    if (fd < 0 && error == ENOENT && create_) {
        if (ops_.MakeFolderAt(parent, name.c_str(), kFolderMode) == 0) {
            const auto slash = path.rfind('/');
            // Only a folder made here is recorded. After EEXIST somebody else made it first, so it
            // is opened like an existing one and not removed later.
            created_.emplace_back(slash == std::string::npos ? "" : path.substr(0, slash), name);
        } else if (errno != EEXIST) {
            out.error = errno;
            return out;
        }
        fd = ops_.OpenAt(parent, name.c_str(), kFolderFlags, 0);
        error = errno;
    }
    if (fd >= 0) {
        open_.emplace(path, UniqueFd(ops_, fd));
        out.result = Result::Ok;
        out.fd = fd;
        return out;
    }
    // O_NOFOLLOW answers a link with ELOOP, O_DIRECTORY with ENOTDIR: only
    // a look at the entry itself tells a link from a file in the way.
    struct stat st {};
    if ((error == ELOOP || error == ENOTDIR) && ops_.StatAt(parent, name.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
        out.result = Result::Link;
    } else if (error == ENOENT) {
        out.result = Result::Missing;
    }
    out.error = error;
    return out;
}

TFolderWalk::Opened TFolderWalk::Open(const std::string& relative) {
    if (relative.empty()) {
        return Opened{Result::Ok, root_, 0};
    }
    if (const auto it = open_.find(relative); it != open_.end()) {
        return Opened{Result::Ok, it->second.Get(), 0};
    }
    int parent = root_;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        // For "a/b" the first round has path "a" and name "a"; the second finds no further slash,
        // so path is the whole "a/b" and name is "b".
        const std::string path = relative.substr(0, slash);
        if (const auto it = open_.find(path); it != open_.end()) {
            parent = it->second.Get();
        } else {
            const Opened step = Step(
                parent, relative.substr(start, slash == std::string::npos ? slash : slash - start),
                path);
            if (step.result != Result::Ok) {
                return step;
            }
            parent = step.fd;
        }
        if (slash == std::string::npos) {
            return Opened{Result::Ok, parent, 0};
        }
        start = slash + 1;
    }
}

} // namespace kt::update
