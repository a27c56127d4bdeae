#include "shared_gl_choice.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kt/testing/scratch_dir.h"

namespace kt::program {
namespace {

using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Copy(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

TEST(SharedGlChoiceTest, ReadsTheLibrariesAPlugInNeeds) {
    const auto needed = NeededLibraries(KT_PLAIN_PLUGIN);
    ASSERT_TRUE(needed.has_value());
    EXPECT_THAT(*needed, Contains(StartsWith("libc.so")));
    EXPECT_THAT(*needed, Not(Contains(StartsWith("libQt6WebEngine"))));
}

// Text, a cut ELF file and a missing file are no library: no list, no crash.
TEST(SharedGlChoiceTest, DamagedFilesGiveNoList) {
    kt::testing::ScratchDir dir;
    const std::string elf = Bytes(KT_PLAIN_PLUGIN);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.so", "not a library"},
        {"header-only.so", elf.substr(0, 64)},
        {"half.so", elf.substr(0, elf.size() / 2)},
        {"empty.so", ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path() + "/" + c.name;
        kt::testing::WriteBytes(path, c.bytes);
        EXPECT_FALSE(NeededLibraries(path).has_value()) << c.name;
    }
    EXPECT_FALSE(NeededLibraries(dir.path() + "/missing.so").has_value());
}

TEST(SharedGlChoiceTest, OnlyAWebPlugInInTheFolderAsksForSharing) {
    kt::testing::ScratchDir dir;
    const std::string folder = dir.path() + "/plugins";
    EXPECT_FALSE(PluginsNeedSharedOpenGl(folder)) << "no folder";
    Copy(KT_PLAIN_PLUGIN, folder + "/plain/plain.so");
    kt::testing::WriteBytes(folder + "/broken/broken.so", "not a library");
    EXPECT_FALSE(PluginsNeedSharedOpenGl(folder));
#ifdef KT_WEB_PLUGIN
    // The web browsing plug-in loads its engine itself, from a file the
    // search passes over, so its folder as built asks for nothing.
    Copy(KT_WEB_PLUGIN, folder + "/webloop/webloop.so");
    Copy(KT_WEB_ENGINE, folder + "/webloop/webloop.engine");
    EXPECT_FALSE(PluginsNeedSharedOpenGl(folder));
    // A plug-in that links the engine itself does.
    Copy(KT_WEB_ENGINE, folder + "/web/web.so");
    EXPECT_TRUE(PluginsNeedSharedOpenGl(folder));
    // A file the loader would refuse is not loaded, so it needs nothing.
    std::filesystem::permissions(folder + "/web/web.so", std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    EXPECT_FALSE(PluginsNeedSharedOpenGl(folder));
#else
    GTEST_SKIP() << "built without the web browsing plug-in";
#endif
}

} // namespace
} // namespace kt::program
