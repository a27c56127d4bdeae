/*
 * Checks how settings are read from and written to an ini file, using real files in a scratch
 * folder that each test makes for itself. Reading tests put raw bytes on disk and compare what the
 * getters return; writing tests call the setters and mostly compare the whole file byte for byte.
 * The last test instead lets the settings choose their own path, which depends on process-wide
 * state that it sets and later puts back.
 */
#include "settings.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "kt/cp1251.h"
#include "paths.h"
#include "scratch_dir.h"

namespace {

using kt::settings::SettingsFile;
using kt::testing::ReadBytes;
using kt::testing::ScratchDir;
using kt::testing::WriteBytes;

// Literals here are UTF-8 while the file holds Windows-1251, so non-ASCII text passes through this
// before it is written or compared.
std::string W(std::string_view utf8) {
    return kt::cp1251::FromUtf8(utf8);
}

TEST(SettingsTest, MissingFileGivesTheDefaults) {
    ScratchDir dir;
    const SettingsFile s(dir / "ktPro.ini");
    EXPECT_EQ(s.Language(), u"English");
    EXPECT_EQ(s.GraphWidth(), 600);
}

TEST(SettingsTest, ReadsTheSectionAndKeysInAnyCase) {
    ScratchDir dir;
    // The decoy LANGUAGE in [other] comes first, so a reader that ignored sections would return
    // "no".
    WriteBytes(dir / "ktPro.ini", W("[other]\r\nLANGUAGE=no\r\n[ktpro]\r\nLanguage = Українська\r\n"
                                    "graphwidth=800\r\n"));
    const SettingsFile s(dir / "ktPro.ini");
    EXPECT_EQ(s.Language(), kt::cp1251::ToUtf16(W("Українська")));
    EXPECT_EQ(s.GraphWidth(), 800);
}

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
    // One percent sign and surrounding blanks are accepted, so "35 %" gives 35, but "35%%" gives
    // nothing; numbers count only from 1 to 100.
    for (const auto& c : cases) {
        EXPECT_EQ(kt::settings::ParseBrightnessText(c.text), c.percent) << c.text;
    }
    ScratchDir dir;
    SettingsFile s(dir / "ktPro.ini");
    EXPECT_FALSE(s.SessionBrightness());
    ASSERT_TRUE(s.SetSessionBrightness(40));
    EXPECT_EQ(s.SessionBrightness(), 40);
    ASSERT_TRUE(s.SetSessionBrightness(std::nullopt));
    EXPECT_FALSE(s.SessionBrightness());
    // 250 is a well-formed number but out of range, so a stored value is held to the same limits
    // as typed text.
    WriteBytes(dir / "ktPro.ini", "[KTPro]\r\nSESSIONBRIGHTNESS=250\r\n");
    EXPECT_FALSE(s.SessionBrightness());
}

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
        // A new object per case keeps an earlier reading from standing in for this one. Unlike
        // brightness, negative widths pass; 99999999999 does not fit 32 bits and falls back to
        // 600.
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
    // Key spelling, order and the blanks around "=" survive; only the value changes, and the blank
    // after the old 600 goes with it.
    EXPECT_EQ(ReadBytes(path), W("; kept\r\n[Extra]\r\nx = 1\r\n\r\n[KTPro]\r\nLANGUAGE=Русский\r\n"
                                 "GraphWidth = 1024\r\nOther=y\r\n"));
    EXPECT_EQ(s.GraphWidth(), 1024);
}

TEST(SettingsTest, ANewFileGetsOneSectionWithCrLf) {
    ScratchDir dir;
    SettingsFile s(dir / "ktPro.ini");
    ASSERT_TRUE(s.SetLanguage(u"English"));
    ASSERT_TRUE(s.SetGraphWidth(600));
    // The second setter must add its key to the existing section, not start another.
    EXPECT_EQ(ReadBytes(dir / "ktPro.ini"), "[KTPro]\r\nLANGUAGE=English\r\nGRAPHWIDTH=600\r\n");
}

TEST(SettingsTest, TheProgramsFileFollowsTheLayout) {
    ScratchDir dir;
    kt::paths::SetAppDirOverride(dir / "app");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer serves
    // only to tell unset from set.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);

    // Installed: the folder is made on the first write.
    ASSERT_TRUE(SettingsFile().SetGraphWidth(700));
    EXPECT_EQ(ReadBytes(dir / "conf/KTPro/ktPro.ini"), "[ktPro]\r\nGRAPHWIDTH=700\r\n");

    // Portable: Data/ktPro.ini beside the program.
    WriteBytes(dir / "app/portable", "");
    // The empty marker file is enough to switch layouts, and a newly constructed object picks up
    // the change.
    EXPECT_EQ(SettingsFile().Path(), dir / "app/Data/ktPro.ini");
    ASSERT_TRUE(SettingsFile().SetLanguage(u"English"));
    EXPECT_TRUE(std::filesystem::exists(dir / "app/Data/ktPro.ini"));

    kt::paths::SetAppDirOverride(std::nullopt);
    if (old) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
