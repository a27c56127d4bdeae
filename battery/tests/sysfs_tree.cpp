/*
 * The constructor fills "ps" inside the scratch folder before exporting its path, so whoever reads
 * the variable finds a complete tree, and Write and Remove then alter that copy, not the fixture.
 */
#include "sysfs_tree.h"
#include "kt/testing/environment.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

SysfsTree::SysfsTree(const std::string& fixture) {
    root_ = scratch_.folder() / "ps";
    if (fixture.empty()) {
        std::filesystem::create_directory(root_);
    } else {
        std::filesystem::copy(std::filesystem::path(KT_FIXTURES) / fixture, root_,
                              std::filesystem::copy_options::recursive);
    }
    kt::testing::SetEnv("KTBATTERY_SYSFS", root_.c_str());
}

SysfsTree::~SysfsTree() {
    kt::testing::UnsetEnv("KTBATTERY_SYSFS");
}

void SysfsTree::Write(const std::string& relative, const std::string& contents) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    // The temporary stream closes at the end of this statement, so the contents can be read back
    // once Write returns.
    std::ofstream(root_ / relative, std::ios::binary | std::ios::trunc) << contents;
}

void SysfsTree::Remove(const std::string& relative) const {
    std::filesystem::remove_all(root_ / relative);
}
