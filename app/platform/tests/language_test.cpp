/*
 * Checks how the interface texts get from an INI file in Windows-1251 into a TLanguage record of
 * UTF-16 strings. The record can be reached by field name or by index, and the index must agree
 * with the table of keys and English defaults. One group of tests loads small files from a scratch
 * folder, and another examines the language file that the build ships. The run log, the program
 * folder override and the applied handler outlive a single call, so the tests that set them also
 * reset them.
 */
#include "language.h"

#include <set>

#include <gtest/gtest.h>

#include "ini_file.h"
#include "kt/cp1251.h"
#include "kt/testing/scratch_dir.h"
#include "log.h"
#include "paths.h"

namespace {

using kt::testing::ReadBytes;
using kt::testing::ScratchDir;
using kt::testing::WriteBytes;

std::string W(std::string_view utf8) {
    return kt::cp1251::FromUtf8(utf8);
}
// Goes through Windows-1251 because ToUtf16 takes bytes of that code page.
std::u16string U(std::string_view utf8) {
    return kt::cp1251::ToUtf16(W(utf8));
}

TEST(LanguageTableTest, FieldsKeysAndDefaultsLineUp) {
    const auto& texts = kt::lang::Texts();
    std::set<std::string_view> keys;
    for (const auto& t : texts) {
        keys.insert(t.key);
    }
    // The set drops repeats, so a key used twice in the table would leave it smaller than kCount.
    EXPECT_EQ(keys.size(), TLanguage::kCount);

    const TLanguage d = kt::lang::Defaults();
    // Spot checks across the record: first, named by other modules, a key
    // with a leading underscore, last.
    EXPECT_EQ(texts[0].key, "ACStatus");
    // Compares addresses rather than texts, so that a field moved out of its place is noticed even
    // if its neighbour holds the same words.
    EXPECT_EQ(&d.At(0), &d.ACStatus);
    EXPECT_EQ(d.ACStatus, u"AC Status:");
    EXPECT_EQ(&d.At(3), &d.Unknown);
    EXPECT_EQ(texts[72].key, "_PS_NOCC");
    EXPECT_EQ(&d.At(72), &d.PS_NOCC);
    EXPECT_EQ(d.PS_NOCC, u"No support fo Cycles count");
    EXPECT_EQ(texts[105].englishDefault, "Reader's test");
    EXPECT_EQ(&d.At(110), &d.BenchAborted);
    EXPECT_EQ(d.BenchAborted, u"Benchmark Aborted!");
    for (std::size_t i = 0; i < TLanguage::kCount; ++i) {
        EXPECT_FALSE(d.At(i).empty()) << texts[i].key;
    }
    // kCount is the first index past the end, and At must throw there instead of reading beyond
    // the record.
    EXPECT_THROW(d.At(TLanguage::kCount), std::out_of_range);
}

// Writes a small language file before each test. dir_ has to stay declared before path_, because
// members are initialised in that order and path_ is built from dir_.
class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(path_, W("[English]\r\n"
                            "ACStatus=AC:\r\n"
                            "[Русский]\r\n"
                            "ACStatus = Сеть: \r\n"
                            "unknown=\r\n"        // empty, not the default
                            "ButtonOK=Хорошо\r\n" // key case ignored
                            "ButtonOk=Второй\r\n" // the first key wins
                            "[русский]\r\n"
                            "High=из второй секции\r\n"));
    }
    ScratchDir dir_;
    const std::string path_ = dir_ / "language.ini";
};

// Asks for "РУССКИЙ" to find [Русский], so section names match without regard to case. A key
// present with an empty value gives an empty text; only an absent key falls back to English.
TEST_F(LanguageFileTest, ASectionWithSomeKeysFallsBackForTheRest) {
    const TLanguage ru = kt::lang::LoadFrom(path_, U("РУССКИЙ"));
    const TLanguage d = kt::lang::Defaults();
    EXPECT_EQ(ru.ACStatus, U("Сеть:"));
    EXPECT_EQ(ru.Unknown, u"");
    EXPECT_EQ(ru.ButtonOk, U("Хорошо"));
    EXPECT_EQ(ru.High, d.High); // only the first matching section is read
    for (std::size_t i = 0; i < TLanguage::kCount; ++i) {
        // 0, 3 and 31 are the indexes of ACStatus, Unknown and ButtonOk, the fields the section
        // sets. The others must equal the defaults.
        if (i != 0 && i != 3 && i != 31) {
            EXPECT_EQ(ru.At(i), d.At(i)) << kt::lang::Texts()[i].key;
        }
    }
}

TEST_F(LanguageFileTest, AMissingSectionOrFileGivesTheDefaults) {
    const TLanguage d = kt::lang::Defaults();
    // The first pair is an existing file without the section, the second a file that does not
    // exist.
    for (const auto& [file, name] : {std::pair{path_, std::u16string(u"Deutsch")},
                                     std::pair{dir_ / "none.ini", std::u16string(u"English")}}) {
        const TLanguage l = kt::lang::LoadFrom(file, name);
        for (std::size_t i = 0; i < TLanguage::kCount; ++i) {
            EXPECT_EQ(l.At(i), d.At(i));
        }
    }
    EXPECT_TRUE(kt::lang::ListFrom(dir_ / "none.ini").empty());
}

// A language file longer than any real one is damaged: the English texts
// hold, no section is listed, and the log of the run says why.
TEST_F(LanguageFileTest, AnOverlongFileGivesTheDefaultsAndALogLine) {
    // The section and its key come before the filler, so a loader that read just the first part
    // would find "Сеть:". Getting the default shows that an overlong file is dropped as a whole.
    WriteBytes(path_, W("[Русский]\r\nACStatus=Сеть:\r\n") +
                          std::string(kt::IniFile::kMaxBytes, ';'));
    const std::string log = dir_ / "KTPro.log";
    ASSERT_FALSE(kt::session::RunLog::Instance().Start(log));
    EXPECT_EQ(kt::lang::LoadFrom(path_, U("Русский")).ACStatus, kt::lang::Defaults().ACStatus);
    EXPECT_TRUE(kt::lang::ListFrom(path_).empty());
    (void)kt::session::RunLog::Instance().Start("");
    EXPECT_NE(ReadBytes(log).find("Cannot read the language file " + path_ +
                                  ": longer than 4 MiB; the English texts are used"),
              std::string::npos)
        << ReadBytes(log);
}

TEST_F(LanguageFileTest, ListsTheSectionsInFileOrder) {
    // [русский] repeats [Русский] in another case and is not listed a second time.
    EXPECT_EQ(kt::lang::ListFrom(path_), (std::vector<std::u16string>{u"English", U("Русский")}));
}

TEST_F(LanguageFileTest, LoadLanguageReadsTheProgramFolder) {
    WriteBytes(dir_ / "app/Data/language.ini", ReadBytes(path_));
    // With the override, LoadLanguage and ListLanguages look for Data/language.ini below this
    // folder instead of the real program folder.
    kt::paths::SetAppDirOverride(dir_ / "app");
    TLanguage lang = LoadLanguage(u"English");
    EXPECT_EQ(lang.ACStatus, u"AC:");
    EXPECT_EQ(lang.Offline, u"Offline");
    EXPECT_EQ(ListLanguages().size(), 2u);

    std::u16string seen;
    // The handler copies the text out of lang, so seeing "Сеть:" proves that it ran after the
    // record was filled; earlier it would have seen "AC:".
    SetLanguageAppliedHandler([&] { seen = lang.ACStatus; }); // runs after the load
    ApplyLanguage(lang, U("Русский"));
    EXPECT_EQ(seen, U("Сеть:"));
    // The handler refers to local variables of this test and must be gone before they are.
    SetLanguageAppliedHandler(nullptr);
    kt::paths::SetAppDirOverride(std::nullopt);
}

// The file the build puts into the program folder.
TEST(ShippedLanguageFileTest, HoldsEveryTextInEachLanguage) {
    const std::string bytes = ReadBytes(KT_SHIPPED_LANGUAGE_FILE);
    ASSERT_FALSE(bytes.empty());
    const kt::IniFile ini(bytes);
    const std::vector<std::u16string> want = {u"English", U("Русский"), U("Українська")};
    ASSERT_EQ(kt::lang::ListFrom(KT_SHIPPED_LANGUAGE_FILE), want);

    const auto& texts = kt::lang::Texts();
    for (const std::u16string& name : want) {
        const std::string section = kt::cp1251::FromUtf16(name);
        for (const auto& t : texts) {
            // Asks the INI file directly, since LoadFrom would hide a missing key behind its
            // English default. The section name is turned back into Windows-1251 bytes for the
            // lookup.
            const auto v = ini.Value(section, t.key);
            ASSERT_TRUE(v.has_value()) << kt::cp1251::ToUtf8(section) << " lacks " << t.key;
            EXPECT_FALSE(v->empty()) << kt::cp1251::ToUtf8(section) << "/" << t.key;
            if (name == u"English") {
                // Ties the [English] section to the built-in defaults, so that a text changed in
                // one place only fails here.
                EXPECT_EQ(*v, t.englishDefault) << t.key;
            }
        }
    }
}

// Checks that CR and LF occur only as a pair, drops each CR and compares the rest, converted to
// UTF-8, with the source. The bytes "a\r\nb" thus become "a\nb".
TEST(ShippedLanguageFileTest, IsTheSourceInWindows1251WithCrLf) {
    const std::string bytes = ReadBytes(KT_SHIPPED_LANGUAGE_FILE);
    std::string lf;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
            continue;
        }
        lf += bytes[i];
    }
    EXPECT_EQ(kt::cp1251::ToUtf8(lf), ReadBytes(KT_LANGUAGE_SOURCE));
}

} // namespace
