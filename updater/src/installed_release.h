// The highest release sequence installed into a program folder, kept in
// Data/ktupdate.seq beside Data/ktupdate.ini as one decimal line. No file
// means nothing was installed yet (sequence 0). The file is replaced by the
// installation itself, as its last move, so it changes together with the
// files or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "update_file_ops.h"

namespace kt::update {

inline constexpr const char* kReleaseFolder = "Data";
inline constexpr const char* kReleaseFile = "ktupdate.seq";
inline constexpr const char* kReleasePath = "Data/ktupdate.seq";

struct InstalledRelease {
    enum class Result {
        Ok,
        Link,    // Data or the file is a symbolic link
        Failed,  // unreadable: `error` holds the errno
        Damaged, // not a sequence number
    };
    Result result = Result::Failed;
    std::uint64_t sequence = 0;
    int error = 0;
};

// Reads the file below the open program folder without following links.
InstalledRelease ReadInstalledRelease(UpdateFileOps& ops, int programFolder);

std::string InstalledReleaseText(std::uint64_t sequence);

} // namespace kt::update
