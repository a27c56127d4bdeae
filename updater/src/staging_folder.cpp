#include "staging_folder.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "signature.h"

namespace kt::update {
namespace {

constexpr unsigned kPrivate = 0700;
constexpr int kAttempts = 100;

std::string RandomName() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "temp-";
    for (int i = 0; i < 6; ++i) {
        name += kLetters[randombytes_uniform(sizeof kLetters - 1)];
    }
    return name;
}

} // namespace

TStagingFolder::TStagingFolder(UpdateFileOps& ops, int programFolder)
    : ops_(ops), programFolder_(programFolder) {}

TStagingFolder::~TStagingFolder() {
    fd_.Reset();
    if (ours_) {
        // Fails, and so keeps the folder, while anything is left in it.
        ops_.UnlinkAt(programFolder_, name_.c_str(), AT_REMOVEDIR);
    }
}

int TStagingFolder::Make() {
    if (!InitSodium()) {
        return ENOSYS;
    }
    // mkdir never follows a link in the last step and fails on any existing
    // entry, so a name that someone else took is simply passed over.
    bool made = false;
    for (int attempt = 0; attempt < kAttempts && !made; ++attempt) {
        name_ = RandomName();
        if (ops_.MakeFolderAt(programFolder_, name_.c_str(), kPrivate) == 0) {
            made = true;
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    if (!made) {
        return EEXIST;
    }
    fd_ = UniqueFd(
        ops_, ops_.OpenAt(programFolder_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0));
    if (!fd_.Valid()) {
        return errno;
    }
    // What was opened may not be what was made, when others can write to
    // the program folder; only a folder of this user is used, and the
    // umask must not leave it unusable.
    struct stat st {};
    if (ops_.StatFd(fd_.Get(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        fd_.Reset();
        return EPERM;
    }
    ours_ = true;
    if (ops_.ChangeMode(fd_.Get(), kPrivate) != 0) {
        return errno;
    }
    return 0;
}

} // namespace kt::update
