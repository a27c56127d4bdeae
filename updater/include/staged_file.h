// One file of an installation, from its download into the staging folder to
// its move into place. The descriptor it was written through stays open:
// the bytes the signature is checked on are read back through it, and the
// move only goes ahead while its name in the staging folder still names that
// very file. Whatever happens, the file and the second name it keeps of the
// file it replaces leave the staging folder with this object, except an old
// file that could not be put back.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "update_file_ops.h"

namespace kt::update {

class TStagedFile {
public:
    // `staging` stays owned by the caller and must outlive this.
    TStagedFile(UpdateFileOps& ops, int staging, std::string name);
    ~TStagedFile();
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    // Each returns 0, or the errno of the call that failed.

    // Makes the file: a new name in the staging folder, mode 0600.
    int Create();
    int Write(const char* data, std::size_t size);
    int Flush();
    // Appends the file's bytes as read through its descriptor to `out`;
    // EFBIG when there are more than `cap`.
    int AppendContents(std::string& out, std::uint64_t cap);
    int SetMode(unsigned mode);

    // True while the staging folder's entry is still the file written.
    bool Unchanged();

    // Keeps a second name, in the staging folder, of the file that the
    // move will replace, so that Undo can put it back.
    int KeepOld(int folder, const std::string& target, const std::string& keptName);
    int MoveInto(int folder, const std::string& target);

    // Takes back a move: the old file returns, or the new one goes when
    // there was none. False when the old file could not be put back; it then
    // stays in the staging folder.
    bool Undo();

private:
    UpdateFileOps& ops_;
    int staging_;
    std::string name_;
    UniqueFd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string kept_;     // the second name of the replaced file, empty when none
    bool keepOld_ = false; // Undo failed: the old file must not be removed
    enum class Where { Nowhere, Staging, Target, Gone };
    Where where_ = Where::Nowhere;
    int folder_ = -1; // where it moved to
    std::string target_;
};

} // namespace kt::update
