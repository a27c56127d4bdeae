/*
 * Builds real files and folders below a scratch directory, so the readers under test go through
 * ordinary file access.
 */
#include "fixture_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace kt::sysinfo::testing {

namespace fs = std::filesystem;

// root_ copies the path from scratch_, so scratch_ has to stay declared first.
FixtureTree::FixtureTree() : root_(scratch_.path()) {}

void FixtureTree::Put(std::string_view path, std::string_view bytes) {
    const fs::path full = root_ + std::string(path);
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << full;
}

void FixtureTree::Folder(std::string_view path) {
    fs::create_directories(root_ + std::string(path));
}

} // namespace kt::sysinfo::testing
