// Opens folders below the program folder one step at a time with
// O_NOFOLLOW | O_DIRECTORY, so that a link planted anywhere on the way is
// seen and refused instead of followed out of the program folder. Missing
// folders can be made on the way; those are removed again when the walk
// ends, unless the caller keeps them (after a successful installation).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "update_file_ops.h"

namespace kt::update {

class TFolderWalk {
public:
    enum class Result {
        Ok,
        Link,    // a step of the path is a symbolic link
        Missing, // a step does not exist (only when not creating)
        Failed,  // any other error: a file in the way, no permission...
    };
    struct Opened {
        Result result = Result::Failed;
        int fd = -1;   // owned by the walk; valid while it lives
        int error = 0; // errno when Failed
    };

    // `root` stays owned by the caller and must outlive the walk.
    TFolderWalk(UpdateFileOps& ops, int root, bool create);
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;

    // `relative` uses '/' and has no empty, "." or ".." step; "" is the root.
    Opened Open(const std::string& relative);

    // The folders made so far stay when the walk ends.
    void KeepCreated() { created_.clear(); }

private:
    Opened Step(int parent, const std::string& name, const std::string& path);

    UpdateFileOps& ops_;
    int root_;
    bool create_;
    std::map<std::string, UniqueFd> open_;
    std::vector<std::pair<std::string, std::string>> created_; // parent path, name
};

} // namespace kt::update
