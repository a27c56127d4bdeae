/*
 * Tests the library search, first on made-up files in a scratch folder, then on the libraries this
 * build names.
 */
#include "engine_libraries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt/testing/scratch_dir.h"

namespace webloop {
namespace {

TEST(EngineLibraries, TheFirstOneInNoFolderIsMissing) {
    kt::testing::ScratchDir dir;
    const std::string qt = dir.path() + "/qt";
    const std::string own = dir.path() + "/own";
    kt::testing::WriteBytes(qt + "/libA.so.6", "a");
    kt::testing::WriteBytes(own + "/libB.so.6", "b");
    kt::testing::WriteBytes(qt + "/libC.so.6/inside", "a folder is no library");
    const std::vector<std::string> folders = {"", qt, own};
    EXPECT_EQ(FirstMissingLibrary({"libA.so.6", "libB.so.6"}, folders), "");
    // libC.so.6 exists only as a folder, so it counts as missing; libD.so.6 is missing too, but
    // only the first is named.
    EXPECT_EQ(FirstMissingLibrary({"libA.so.6", "libC.so.6", "libD.so.6"}, folders), "libC.so.6");
    // The file is there, but in a folder that is not searched.
    EXPECT_EQ(FirstMissingLibrary({"libB.so.6"}, {qt}), "libB.so.6");
    EXPECT_EQ(FirstMissingLibrary({}, {}), "");
}

// The libraries this build's engine links are found where this process's Qt
// came from, as the dynamic loader finds them.
TEST(EngineLibraries, ThisMachinesEngineLibrariesAreFound) {
    const std::vector<std::string> folders = EngineLibraryFolders("/nonexistent");
    // The given folder and Qt's own; LD_LIBRARY_PATH may add more.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(FirstMissingLibrary({WEBLOOP_ENGINE_LIBRARIES}, folders), "");
}

} // namespace
} // namespace webloop
