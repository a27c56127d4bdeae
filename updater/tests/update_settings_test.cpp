/*
 * Checks how LoadSettings() finds and validates the updater's settings, and which bytes
 * EscapeUrlName() escapes. The fixture builds a scratch root with the two places a settings file
 * may be, the XDG config folder and the program's Data folder, and points XDG_CONFIG_HOME at the
 * first. The settings tests then write the files they need, load them, and compare the source, the
 * values and whether a problem was reported.
 */
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "update_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kt::update {
namespace {

namespace fs = std::filesystem;

// A 32-byte key in base64 ("AAEC...").
const char* kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.folder();
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "app" / "Data");
        // Without this the lookup could find the settings of the user who runs the tests.
        kt::testing::SetEnv("XDG_CONFIG_HOME", (root_ / "config").c_str());
    }

    void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path XdgFile() const { return root_ / "config" / "KTPro" / "ktupdate.ini"; }
    fs::path DataFile() const { return root_ / "app" / "Data" / "ktupdate.ini"; }
    std::string App() const { return (root_ / "app").string(); }

    kt::testing::ScratchDir scratch_;
    fs::path root_;
};

TEST_F(SettingsTest, XdgFileWinsOverTheProgramFolder) {
    Write(DataFile(),
          std::string("[Update]\r\nBaseAddress=http://data.invalid\r\nPublicKey=") + kKey + "\r\n");
    UpdaterSettings s = LoadSettings(App());
    EXPECT_EQ(s.source, DataFile().string());
    EXPECT_EQ(s.baseAddress, "http://data.invalid");
    EXPECT_TRUE(s.problem.empty()) << s.problem;
    ASSERT_TRUE(s.publicKey);
    // Index 31 is the last of the 32 key bytes, so this also shows that the key was decoded to its
    // end.
    EXPECT_EQ((*s.publicKey)[31], 31);

    // The first file found is used whole, so a key only in the other one
    // does not count.
    Write(XdgFile(), "[update]\nbaseaddress = \"https://xdg.invalid/kt//\"\n");
    // Section and key names in lower case must be accepted, and the quotes and both trailing
    // slashes stripped from the value.
    s = LoadSettings(App());
    EXPECT_EQ(s.source, XdgFile().string());
    EXPECT_EQ(s.baseAddress, "https://xdg.invalid/kt");
    EXPECT_FALSE(s.publicKey);
    EXPECT_FALSE(s.problem.empty());
}

TEST_F(SettingsTest, UnusableValuesAreProblems) {
    struct Case {
        std::string ini;
        bool baseOk;
        bool keyOk;
    };
    const std::string key = kKey;
    // Dropping the final "=" leaves a usable key, while dropping the first four characters takes
    // away three bytes and leaves 29. A scheme in capitals still counts as http. In the last case
    // the wrong section hides both settings.
    const Case cases[] = {
        {"[Update]\nBaseAddress=file:///etc\nPublicKey=" + key, false, true},
        {"[Update]\nBaseAddress=ftp://x\nPublicKey=" + key, false, true},
        {"[Update]\nBaseAddress=http://\nPublicKey=" + key, false, true},
        {"[Update]\nBaseAddress=HTTP://x\nPublicKey=" + key.substr(0, key.size() - 1), true, true},
        {"[Update]\nBaseAddress=http://x\nPublicKey=" + key.substr(4), true, false},
        {"[Update]\nBaseAddress=http://x\nPublicKey=" + key + "AAAA", true, false},
        {"[Update]\nBaseAddress=http://x\nPublicKey=not base64!", true, false},
        {"[Other]\nBaseAddress=http://x\nPublicKey=" + key, false, false},
    };
    for (const Case& c : cases) {
        Write(DataFile(), c.ini);
        const UpdaterSettings s = LoadSettings(App());
        EXPECT_EQ(!s.baseAddress.empty(), c.baseOk) << c.ini;
        EXPECT_EQ(s.publicKey.has_value(), c.keyOk) << c.ini;
        EXPECT_EQ(s.problem.empty(), c.baseOk && c.keyOk) << c.ini;
    }
}

TEST_F(SettingsTest, NoFileIsAProblem) {
    const UpdaterSettings s = LoadSettings(App());
    EXPECT_TRUE(s.source.empty());
    EXPECT_FALSE(s.problem.empty());
}

TEST(EscapeUrlName, OnlyUnreservedBytesStay) {
    EXPECT_EQ(EscapeUrlName("KTPro-2.70_x~.so"), "KTPro-2.70_x~.so");
    EXPECT_EQ(EscapeUrlName("a b?c#d%e&f"), "a%20b%3Fc%23d%25e%26f");
    // A byte above 0x7F must come out as two hex digits, not sign-extended, and 0x01 keeps its
    // leading zero.
    EXPECT_EQ(EscapeUrlName("\xC0\x01"), "%C0%01");
}

} // namespace
} // namespace kt::update
