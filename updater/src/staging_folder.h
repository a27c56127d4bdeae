// The private folder that one installation downloads into: made fresh for
// the run inside the program folder under a name nobody can have prepared,
// owned by the user and closed to everyone else (0700), and used through its
// descriptor only. It goes when the installation ends, whatever happened,
// unless an old file that could not be put back is still kept in it.
#pragma once

#include <string>

#include "update_file_ops.h"

namespace kt::update {

class TStagingFolder {
public:
    // `programFolder` stays owned by the caller and must outlive this.
    TStagingFolder(UpdateFileOps& ops, int programFolder);
    ~TStagingFolder();
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    // Makes the folder; 0, or the errno of what failed (EPERM when what was
    // opened is not a private folder of this user).
    int Make();

    int Fd() const { return fd_.Get(); }
    // "temp-" and six random letters or digits.
    const std::string& Name() const { return name_; }

private:
    UpdateFileOps& ops_;
    int programFolder_;
    std::string name_;
    UniqueFd fd_;
    bool ours_ = false;
};

} // namespace kt::update
