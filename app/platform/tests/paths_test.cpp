/*
 * Checks the paths given for two layouts: a portable one, picked by a marker file in the program
 * folder, and an installed one that follows the XDG variables. The fixture points HOME and the
 * program folder into a scratch directory before each of its tests and puts both back afterwards,
 * so expected values are built from app_ or dir_. Tests arrange the environment first and query
 * afterwards; some change it between queries and expect the new answer at once. The last test does
 * without the fixture and looks at the real program folder.
 */
#include "paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"

namespace {

using kt::testing::ScratchDir;
using kt::testing::WriteBytes;
namespace paths = kt::paths;

// A fake program folder and home; the environment is put back afterwards.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            // The optional keeps an unset variable apart from one set to an empty text, so
            // TearDown can restore either state. The text is copied before UnsetEnv, as getenv's
            // pointer need not outlive a change to the environment.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            kt::testing::UnsetEnv(name);
        }
        app_ = dir_ / "opt/KTPro";
        std::filesystem::create_directories(app_);
        // The added slash puts the trimming of the override to work in each fixture test, while
        // app_ stays without one for the expectations to append to.
        paths::SetAppDirOverride(app_ + "/");
        kt::testing::SetEnv("HOME", (dir_ / "home").c_str());
    }
    void TearDown() override {
        // The override outlives the fixture object; left in place, it would also redirect
        // AppDirTest.
        paths::SetAppDirOverride(std::nullopt);
        for (const auto& [name, v] : saved_) {
            if (v) {
                kt::testing::SetEnv(name.c_str(), v->c_str());
            } else {
                kt::testing::UnsetEnv(name.c_str());
            }
        }
    }
    // An empty file is enough, since its presence picks the layout. Nothing removes it during a
    // test, so loops over both layouts take the installed one first.
    void MakePortable() { WriteBytes(app_ + "/portable", ""); }

    ScratchDir dir_;
    std::string app_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PathsTest, PortableLayoutKeepsEverythingInTheProgramFolder) {
    MakePortable();
    // Set only to show that the portable layout ignores it.
    kt::testing::SetEnv("XDG_DATA_HOME", (dir_ / "xdg-data").c_str());
    EXPECT_TRUE(paths::IsPortable());
    EXPECT_EQ(paths::AppDir(), app_); // trailing slash of the override dropped
    EXPECT_EQ(paths::WritableRoot(), app_);
    EXPECT_EQ(paths::SettingsFile(), app_ + "/Data/ktPro.ini");
    EXPECT_EQ(paths::SessionMarker(), app_ + "/Discharge.txt");
    EXPECT_EQ(paths::ResultsParent(), app_);
    EXPECT_EQ(paths::DiskScratchFile(), app_ + "/delete.me");
    EXPECT_EQ(paths::RunLogFile(), app_ + "/KTPro.log");
    EXPECT_EQ(paths::ScratchTemplate("disk"), app_ + "/diskXXXXXX");
}

TEST_F(PathsTest, InstalledLayoutUsesTheXdgFolders) {
    // The trailing slash must not double: "data/" still gives "data/KTPro".
    kt::testing::SetEnv("XDG_DATA_HOME", (dir_ / "data/").c_str());
    kt::testing::SetEnv("XDG_CONFIG_HOME", (dir_ / "conf").c_str());
    EXPECT_FALSE(paths::IsPortable());
    EXPECT_EQ(paths::WritableRoot(), dir_ / "data/KTPro");
    EXPECT_EQ(paths::SettingsFile(), dir_ / "conf/KTPro/ktPro.ini");
    EXPECT_EQ(paths::SessionMarker(), dir_ / "data/KTPro/Discharge.txt");
    EXPECT_EQ(paths::DiskScratchFile(), dir_ / "data/KTPro/delete.me");
    EXPECT_EQ(paths::RunLogFile(), dir_ / "data/KTPro/KTPro.log");
}

TEST_F(PathsTest, InstalledLayoutFallsBackToHomeForUnsetOrRelativeXdgFolders) {
    // The null case comes first because it relies on SetUp having unset both variables; later
    // rounds leave them set.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        if (value) {
            kt::testing::SetEnv("XDG_DATA_HOME", value);
            kt::testing::SetEnv("XDG_CONFIG_HOME", value);
        }
        EXPECT_EQ(paths::WritableRoot(), dir_ / "home/.local/share/KTPro");
        EXPECT_EQ(paths::SettingsFile(), dir_ / "home/.config/KTPro/ktPro.ini");
    }
}

TEST_F(PathsTest, AutostartFolderIsTheDesktopsInBothLayouts) {
    for (bool portable : {false, true}) {
        if (portable) {
            MakePortable();
        }
        // Needed in the second round, as the first ends with the variable set to an absolute
        // folder.
        kt::testing::UnsetEnv("XDG_CONFIG_HOME");
        EXPECT_EQ(paths::AutostartFolder(), dir_ / "home/.config/autostart");
        kt::testing::SetEnv("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(paths::AutostartFolder(), dir_ / "home/.config/autostart");
        kt::testing::SetEnv("XDG_CONFIG_HOME", (dir_ / "conf/").c_str());
        EXPECT_EQ(paths::AutostartFolder(), dir_ / "conf/autostart");
    }
}

TEST_F(PathsTest, ResourcesAreReadFromTheProgramFolderInBothLayouts) {
    for (bool portable : {false, true}) {
        if (portable) {
            MakePortable();
        }
        EXPECT_EQ(paths::LanguageFile(), app_ + "/Data/language.ini");
        EXPECT_EQ(paths::DataPackage(), app_ + "/Data/ktPro.kt3");
        EXPECT_EQ(paths::PluginsFolder(), app_ + "/plugins");
    }
}

TEST_F(PathsTest, NamedFilesStayInsideTheirFolders) {
    MakePortable();
    EXPECT_EQ(paths::HelpFile("Русский"), app_ + "/Data/Русский.html");
    EXPECT_EQ(paths::ResultsFolder("22_12_2026_1"), app_ + "/22_12_2026_1");
    // The last entry needs its explicit length 3: without it the view would stop at the zero byte
    // and read "a", a plain name.
    const std::string_view bads[] = {
        "", ".", "..", "../../etc/passwd", "a/b", "/abs", std::string_view("a\0b", 3)};
    for (std::string_view bad : bads) {
        EXPECT_EQ(paths::HelpFile(bad), std::nullopt) << bad;
        EXPECT_EQ(paths::ResultsFolder(bad), std::nullopt) << bad;
    }
}

TEST_F(PathsTest, InstalledFoldersAreMadeOnDemandAndPrivate) {
    kt::testing::SetEnv("XDG_DATA_HOME", (dir_ / "data").c_str());
    kt::testing::SetEnv("XDG_CONFIG_HOME", (dir_ / "conf").c_str());
    ASSERT_FALSE(std::filesystem::exists(dir_ / "data"));
    // The result is an error code, so false means success.
    ASSERT_FALSE(paths::MakeWritableRoot());
    ASSERT_FALSE(paths::MakeSettingsFolder());
    ASSERT_FALSE(paths::MakeWritableRoot()); // existing folders are fine
    for (const std::string& d : {dir_ / "data", dir_ / "data/KTPro", dir_ / "conf/KTPro"}) {
        struct stat st {};
        ASSERT_EQ(::stat(d.c_str(), &st), 0) << d;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file type bits. The match is exact: 0755, common under a umask of
        // 022, would fail.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
    }
}

TEST_F(PathsTest, AFileInTheWayOfAFolderIsReported) {
    kt::testing::SetEnv("XDG_DATA_HOME", (dir_ / "data").c_str());
    WriteBytes(dir_ / "data/KTPro", "not a folder");
    EXPECT_EQ(paths::MakeWritableRoot(), std::make_error_code(std::errc::not_a_directory));
}

TEST(AppDirTest, IsTheFolderOfTheRunningProgram) {
    const std::string dir = paths::AppDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_NE(dir.back(), '/');
    // This must match the test executable's file name, so renaming that program breaks the check.
    EXPECT_TRUE(std::filesystem::exists(dir + "/kt_paths_tests"));
}

} // namespace
