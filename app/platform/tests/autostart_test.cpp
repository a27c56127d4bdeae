/*
 * Tests the creation and removal of desktop autostart entries in a scratch folder: how names
 * become file names, how the program path is quoted, and what separates entries meant for one
 * start from permanent ones. The tests compare the written text itself, because the desktop
 * session is what interprets it later.
 */
#include "autostart.h"
#include "kt/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = scratch_.folder();
        // Only the path is made here, not the folder, so the first SetAutoRun has to cope with its
        // absence.
        folder_ = (base_ / "autostart").string();
    }
    std::string Read(const std::string& file) {
        std::ifstream in(fs::path(folder_) / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    kt::testing::ScratchDir scratch_;
    fs::path base_;
    std::string folder_;
};

// Slashes, dots, blanks and quotes disappear, while hyphens and underscores stay. Dropping the
// slashes keeps a name such as "../../.bashrc" from leading out of the folder.
TEST_F(AutostartTest, NamesAreReducedToSafeFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Kestrolt '05", "Kestrolt05"},
        {"../../.bashrc", "bashrc"},
        {"a/b\\c d-e_f", "abcd-e_f"},
        {"\xC1\xE0\xF2", ""}, // Cyrillic letters are not kept: only ASCII names files
        {"", ""},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(kt::platform::AutostartFileName(name), file) << name;
    }
}

TEST_F(AutostartTest, WritesOnceAndPermanentEntriesAndTheStartDeletesTheOnceOnes) {
    ASSERT_TRUE(kt::platform::SetAutoRun(folder_, "Kestrolt '05", "/opt/kt/KTPro", true));
    ASSERT_TRUE(kt::platform::SetAutoRun(folder_, "Watt plan", "/opt/kt/KTPro", false));
    EXPECT_EQ(Read("KTPro-Kestrolt05.desktop"),
              "[Desktop Entry]\nType=Application\nName=Kestrolt '05\nExec=\"/opt/kt/KTPro\"\n"
              "NoDisplay=true\nX-GNOME-Autostart-enabled=true\nX-KTPro-Once=true\n");
    EXPECT_FALSE(kt::platform::DelAutoRun(folder_, "Kestrolt '05", false))
        << "a permanent delete leaves a once-entry";
    // Only one of the two entries carries the X-KTPro-Once mark, so the count is 1 and "Watt plan"
    // survives.
    EXPECT_EQ(kt::platform::DeleteOnceEntries(folder_), 1);
    EXPECT_FALSE(fs::exists(fs::path(folder_) / "KTPro-Kestrolt05.desktop"));
    EXPECT_TRUE(fs::exists(fs::path(folder_) / "KTPro-Wattplan.desktop"));
    EXPECT_TRUE(kt::platform::DelAutoRun(folder_, "Watt plan", false));
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(AutostartTest, ThePathIsQuotedSoThatItCannotAddArguments) {
    const std::string text = kt::platform::AutostartEntryText(
        "x", "/home/a b/$HOME/\"q\"/100%/back\\slash/`id`", false);
    // Two layers of escaping add up: $ needs a backslash inside the quotes, and that backslash is
    // doubled again as part of a desktop-entry string. A single backslash in the path therefore
    // becomes four, and % becomes %% because Exec uses it for field codes.
    EXPECT_NE(text.find("Exec=\"/home/a b/\\\\$HOME/\\\\\"q\\\\\"/100%%/back\\\\\\\\slash/"
                        "\\\\`id\\\\`\"\n"),
              std::string::npos)
        << text;
    // A line break would begin a second Exec line, so the path is refused, not escaped.
    EXPECT_FALSE(kt::platform::SetAutoRun(folder_, "x", "/bin/sh\nExec=evil", false));
    // A name of slashes alone leaves nothing to build a file name from.
    EXPECT_FALSE(kt::platform::SetAutoRun(folder_, "///", "/bin/KTPro", false));
}

TEST_F(AutostartTest, AFailedWriteLeavesTheOldEntry) {
    ASSERT_TRUE(kt::platform::SetAutoRun(folder_, "k", "/old", true));
    // Only the rename fails; the earlier steps use the real system, so there is a temporary file
    // to clean up.
    struct FailingRename : kt::FileOps {
        int Rename(const char*, const char*) override {
            errno = ENOSPC;
            return -1;
        }
    } failing;
    const kt::FileResult r = kt::platform::SetAutoRun(folder_, "k", "/new", true, failing);
    EXPECT_FALSE(r);
    EXPECT_NE(Read("KTPro-k.desktop").find("Exec=\"/old\""), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}), 1)
        << "no temporary file is left behind";
}

} // namespace
