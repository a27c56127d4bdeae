// A private copy of a fixture power-supply tree, with KTBATTERY_SYSFS
// pointing at it while the object lives.
#pragma once

#include <filesystem>
#include <string>

#include "kt/testing/scratch_dir.h"

class SysfsTree {
public:
    explicit SysfsTree(const std::string& fixture);
    ~SysfsTree();
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    void Write(const std::string& relative, const std::string& contents) const;
    void Remove(const std::string& relative) const;

private:
    kt::testing::ScratchDir scratch_;
    std::filesystem::path root_;
};
