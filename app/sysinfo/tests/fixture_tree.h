// A temporary folder laid out as the kernel lays out /sys, /proc and /etc,
// filled file by file by a test and removed at its end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kt/testing/scratch_dir.h"

namespace kt::sysinfo::testing {

class FixtureTree {
public:
    FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    // The root to hand to the readers (no trailing slash).
    const std::string& root() const { return root_; }

    // Writes `bytes` to root + path, creating the folders on the way.
    void Put(std::string_view path, std::string_view bytes);
    // Creates the folder root + path.
    void Folder(std::string_view path);

private:
    kt::testing::ScratchDir scratch_;
    std::string root_;
};

} // namespace kt::sysinfo::testing
