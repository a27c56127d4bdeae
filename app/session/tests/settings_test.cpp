/*
 * Checks SettingsFile on real files in a scratch folder: what its accessors return for missing,
 * odd or hand-edited content, and which bytes its setters leave behind. An object reads its file
 * once, so a test that edits the file from outside needs a new object to see the edit. Tests with
 * Cyrillic text build the file in cp1251. The last test gives no path and lets the program folder
 * and XDG_CONFIG_HOME decide it; these, like the run log, belong to the whole process and are put
 * back before the test ends.
 */
#include "settings.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kt/cp1251.h"
#include "kt/testing/child_process.h"
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "log.h"
#include "paths.h"

namespace {

using kt::settings::SettingsFile;
using kt::testing::ReadBytes;
using kt::testing::ScratchDir;
using kt::testing::WriteBytes;

// The literals are UTF-8 but the settings file is cp1251: "Українська" takes 20 bytes in the
// source and 10 in the file, so unconverted text would not match.
std::string W(std::string_view utf8) {
    return kt::cp1251::FromUtf8(utf8);
}

TEST(SettingsTest, MissingFileGivesTheDefaults) {
    ScratchDir dir;
    // The object is const, so the reading put off until the first accessor has to work from const
    // methods too.
    const SettingsFile s(dir / "ktPro.ini");
    EXPECT_EQ(s.Language(), u"English");
    EXPECT_EQ(s.GraphWidth(), 600);
}

TEST(SettingsTest, ReadsTheSectionAndKeysInAnyCase) {
    ScratchDir dir;
    // The LANGUAGE key in [other] is a decoy: a reader that ignored sections would return "no".
    // The spaces around the equals sign must not become part of the value.
    WriteBytes(dir / "ktPro.ini", W("[other]\r\nLANGUAGE=no\r\n[ktpro]\r\nLanguage = Українська\r\n"
                                    "graphwidth=800\r\n"));
    const SettingsFile s(dir / "ktPro.ini");
    EXPECT_EQ(s.Language(), kt::cp1251::ToUtf16(W("Українська")));
    EXPECT_EQ(s.GraphWidth(), 800);
}

// A settings file that is a FIFO or an endless device gives the defaults at
// once and a line in the log of the run, and nothing is written over it.
TEST(SettingsTest, AFileThatIsNoRegularFileGivesTheDefaultsAndStays) {
    ScratchDir dir;
    const std::string fifo = dir / "ktPro.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string log = dir / "KTPro.log";
    ASSERT_FALSE(kt::session::RunLog::Instance().Start(log));
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero has no
        // end. The child process keeps such a hang, or memory running out, away from the test
        // process.
        const auto outcome = kt::testing::RunInChild([&path] {
            SettingsFile s(path);
            return s.Language() == u"English" && s.GraphWidth() == 600 && s.Website().empty() &&
                   !s.SetLanguage(u"Deutsch");
        });
        EXPECT_EQ(outcome, kt::testing::ChildOutcome::Passed) << path;
    }
    (void)kt::session::RunLog::Instance().Start("");
    EXPECT_NE(ReadBytes(log).find("Cannot read the settings file " + fifo +
                                  ": not a regular file; the defaults are used"),
              std::string::npos)
        << ReadBytes(log);
    // A write that replaced the path with a new file would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The file is read once, at the first accessor; a write through the object
// changes its key and is seen by the next accessor.
TEST(SettingsTest, TheFileIsReadOnce) {
    ScratchDir dir;
    const std::string path = dir / "ktPro.ini";
    WriteBytes(path, "[KTPro]\r\nLANGUAGE=Deutsch\r\nGRAPHWIDTH=800\r\n");
    SettingsFile s(path);
    EXPECT_EQ(s.Language(), u"Deutsch");
    WriteBytes(path, "[KTPro]\r\n");
    // The file on disk no longer has this key, so 800 can only come from the first read.
    EXPECT_EQ(s.GraphWidth(), 800);
    ASSERT_TRUE(s.SetGraphWidth(640));
    EXPECT_EQ(s.GraphWidth(), 640);
    // Had the setter taken its content from the disk again, LANGUAGE would be gone and the
    // default, English, would come back.
    EXPECT_EQ(s.Language(), u"Deutsch");
}

// Whole numbers from 1 to 100 are accepted, with spaces around them and at most one percent sign;
// anything else means that the brightness is left alone.
TEST(SettingsTest, SessionBrightnessIsAPercentageOrLeftAsItIs) {
    const struct {
        const char* text;
        std::optional<int> percent;
    } cases[] = {{"35", 35},
                 {"35 %", 35},
                 {" 100% ", 100},
                 {"1", 1},
                 {"0", std::nullopt},
                 {"101", std::nullopt},
                 {"", std::nullopt},
                 {"leave as it is", std::nullopt},
                 {"35%%", std::nullopt},
                 {"-5", std::nullopt},
                 {"%", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(kt::settings::ParseBrightnessText(c.text), c.percent) << c.text;
    }
    ScratchDir dir;
    SettingsFile s(dir / "ktPro.ini");
    EXPECT_FALSE(s.SessionBrightness());
    ASSERT_TRUE(s.SetSessionBrightness(40));
    EXPECT_EQ(s.SessionBrightness(), 40);
    // Setting no value must undo the stored 40, not merely leave it in place.
    ASSERT_TRUE(s.SetSessionBrightness(std::nullopt));
    EXPECT_FALSE(s.SessionBrightness());
    WriteBytes(dir / "ktPro.ini", "[KTPro]\r\nSESSIONBRIGHTNESS=250\r\n");
    EXPECT_FALSE(s.SessionBrightness());
}

// The whole value must be a signed decimal number, so "12a" and "0x20" are not read up to their
// first bad character. 99999999999 does not fit 32 bits and gives 600 as well, but there is no
// check for a sensible width: 7 and -5 pass.
TEST(SettingsTest, AGraphWidthThatIsNoNumberGivesTheDefault) {
    const struct {
        const char* stored;
        std::int32_t want;
    } cases[] = {
        {"640", 640},     {"  640  ", 640}, {"+7", 7},    {"-5", -5},
        {"70000", 70000}, // kept whole here; the options window keeps 16 bits
        {"", 600},        {"abc", 600},     {"12a", 600}, {"0x20", 600},
        {"1.5", 600},     {"+-1", 600},     {"-", 600},   {"99999999999", 600},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        WriteBytes(dir / "ktPro.ini", std::string("[KTPro]\r\nGRAPHWIDTH=") + c.stored + "\r\n");
        // A fresh object for each case, because a kept one would go on answering 640 from the
        // first file.
        EXPECT_EQ(SettingsFile(dir / "ktPro.ini").GraphWidth(), c.want) << '"' << c.stored << '"';
    }
}

TEST(SettingsTest, WritingOneKeyKeepsTheRestOfTheFile) {
    ScratchDir dir;
    const std::string path = dir / "ktPro.ini";
    const std::string before = W("; kept\r\n[Extra]\r\nx = 1\r\n\r\n[KTPro]\r\nLANGUAGE=English\r\n"
                                 "GraphWidth = 600 \r\nOther=y\r\n");
    WriteBytes(path, before);
    SettingsFile s(path);
    ASSERT_TRUE(s.SetGraphWidth(1024));
    ASSERT_TRUE(s.SetLanguage(kt::cp1251::ToUtf16(W("Русский"))));
    // Only the values change. The key keeps its spelling and the spaces around its equals sign,
    // though the space after the old 600 goes; the comment, the foreign section and the blank line
    // stay byte for byte.
    EXPECT_EQ(ReadBytes(path), W("; kept\r\n[Extra]\r\nx = 1\r\n\r\n[KTPro]\r\nLANGUAGE=Русский\r\n"
                                 "GraphWidth = 1024\r\nOther=y\r\n"));
    EXPECT_EQ(s.GraphWidth(), 1024);
}

TEST(SettingsTest, SessionLengthKeysBesideTheOldOnes) {
    ScratchDir dir;
    const std::string path = dir / "ktPro.ini";
    // A file of an older version: a run to empty of the default length.
    WriteBytes(path, "[KTPro]\r\nLANGUAGE=English\r\nGRAPHWIDTH=640\r\n");
    SettingsFile s(path);
    EXPECT_EQ(s.SessionLength(), (kt::estimate::SessionLength{false, 30}));
    ASSERT_TRUE(s.SetSessionLength({true, 5}));
    EXPECT_EQ(s.SessionLength(), (kt::estimate::SessionLength{true, 5}));
    EXPECT_EQ(s.GraphWidth(), 640);
    // Keys that were not there are added after the existing ones, the minutes ahead of the flag,
    // and the flag is stored as 1.
    EXPECT_EQ(ReadBytes(path), "[KTPro]\r\nLANGUAGE=English\r\nGRAPHWIDTH=640\r\n"
                               "QUICKMINUTES=5\r\nQUICKSESSION=1\r\n");
    // Hand-edited values out of range fall back to the defaults.
    // (The file is read once per start: the next start sees the edit.)
    WriteBytes(path, "[ktpro]\r\nquicksession=yes\r\nQuickMinutes=1\r\n");
    // "yes" does not switch the quick session on, and 1 minute is refused, which gives false and
    // 30.
    EXPECT_EQ(SettingsFile(path).SessionLength(), (kt::estimate::SessionLength{false, 30}));
}

TEST(SettingsTest, ANewFileGetsOneSectionWithCrLf) {
    ScratchDir dir;
    SettingsFile s(dir / "ktPro.ini");
    ASSERT_TRUE(s.SetLanguage(u"English"));
    ASSERT_TRUE(s.SetGraphWidth(600));
    // The second setter must find the section made by the first and add its key there, without a
    // second header.
    EXPECT_EQ(ReadBytes(dir / "ktPro.ini"), "[KTPro]\r\nLANGUAGE=English\r\nGRAPHWIDTH=600\r\n");
}

TEST(SettingsTest, TheProgramsFileFollowsTheLayout) {
    ScratchDir dir;
    kt::paths::SetAppDirOverride(dir / "app");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because changing the environment may invalidate the pointer from getenv;
    // afterwards `old` only tells whether the variable was set.
    const std::string saved = old ? old : "";
    kt::testing::SetEnv("XDG_CONFIG_HOME", (dir / "conf").c_str());

    // Installed: the folder is made on the first write.
    ASSERT_TRUE(SettingsFile().SetGraphWidth(700));
    EXPECT_EQ(ReadBytes(dir / "conf/KTPro/ktPro.ini"), "[ktPro]\r\nGRAPHWIDTH=700\r\n");

    // Portable: Data/ktPro.ini beside the program.
    WriteBytes(dir / "app/portable", "");
    // The marker file alone switches the layout: the override and XDG_CONFIG_HOME are unchanged,
    // yet a new object now points beside the program.
    EXPECT_EQ(SettingsFile().Path(), dir / "app/Data/ktPro.ini");
    ASSERT_TRUE(SettingsFile().SetLanguage(u"English"));
    // The test does not make the Data folder itself, so the write has to.
    EXPECT_TRUE(std::filesystem::exists(dir / "app/Data/ktPro.ini"));

    kt::paths::SetAppDirOverride(std::nullopt);
    if (old) {
        kt::testing::SetEnv("XDG_CONFIG_HOME", saved.c_str());
    } else {
        // A variable that was unset is removed again, since restoring it as an empty string would
        // leave it set.
        kt::testing::UnsetEnv("XDG_CONFIG_HOME");
    }
}

} // namespace
