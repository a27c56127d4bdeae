/*
 * Checks an INI reader and writer that keeps the whole file as Windows-1251 bytes, first on byte
 * strings in memory and then on files in a scratch folder. The reading tests fix how names are
 * matched and values trimmed. The writing tests compare the full bytes after an edit, so a change
 * to a neighbouring line fails as well, and then read the value back. The file tests cover
 * loading, the load-edit-replace path of WriteIniString, and what happens when a step of it fails.
 */
#include "ini_file.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "kt/cp1251.h"
#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using kt::IniFile;
using kt::testing::ReadBytes;
using kt::testing::ScratchDir;
using kt::testing::WriteBytes;

// The literals here are UTF-8 while the parser compares Windows-1251 bytes, so names, values and
// expected results with Cyrillic letters must pass through this first.
std::string W(std::string_view utf8) {
    return kt::cp1251::FromUtf8(utf8);
}

// One file that shows every reading rule at once.
const std::string kSample = W("stray=before any section\r\n"
                              "[English]\r\n"
                              "ACStatus=AC Status:\r\n"
                              "  Offline  =   Off line \t\r\n"
                              "Empty=\r\n"
                              "Quoted=\"  padded  \"\r\n"
                              "Single='x'\r\n"
                              "Inner=say \"hi\" now\r\n"
                              ";Commented=no\r\n"
                              "NoEquals\r\n"
                              "online=first\r\n"
                              "ONLINE=second\r\n"
                              "\r\n"
                              "[ Українська ]\r\n"
                              "Ключ=значення\r\n"
                              "[ENGLISH]\r\n"
                              "Low=from the repeated section\r\n"
                              "[Broken\r\n"
                              "k=v\r\n");

// Looks up each name in one parsed sample. A want of nullopt means the key is not found, which
// differs from a key found with an empty value: "Empty" gives "", "Missing" gives nullopt.
TEST(IniReadTest, ProfileRules) {
    const IniFile ini(kSample);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"English", "ACStatus", "AC Status:"},
        {"english", "acstatus", "AC Status:"}, // ASCII case
        {"English", "Offline", "Off line"},    // names and values trimmed
        {"English", "Empty", ""},              // empty kept, not the default
        {"English", "Quoted", "  padded  "},   // one pair of quotes removed
        {"English", "Single", "x"},
        {"English", "Inner", "say \"hi\" now"}, // inner quotes stay
        {"English", "Online", "first"},         // first key wins
        {"English", "Low", std::nullopt},       // only the first section is read
        {"English", ";Commented", std::nullopt},
        {"English", "NoEquals", std::nullopt},
        {"English", "stray", std::nullopt},
        {"English", "Missing", std::nullopt},
        {"Deutsch", "ACStatus", std::nullopt},
        {"УКРАЇНСЬКА", "ключ", "значення"}, // Windows-1251 letters fold too
        {"українська", "КЛЮЧ", "значення"},
        {"Broken", "k", "v"}, // a header without ']'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const auto got = ini.Value(W(c.section), W(c.key));
        // The wanted text is converted only when there is one, since dereferencing an empty
        // optional is undefined behaviour.
        EXPECT_EQ(got, c.want ? std::optional<std::string>(W(*c.want)) : std::nullopt);
    }
    // The default stands in for an absent key only. "Empty=" is present, so its empty value wins
    // over "dflt".
    EXPECT_EQ(ini.ReadString("English", "Empty", "dflt"), "");
    EXPECT_EQ(ini.ReadString("English", "Missing", "dflt"), "dflt");
}

// The sample has four headers but three names: [ENGLISH] folds to the earlier [English] and is not
// listed again. The first spelling is kept, the spaces inside "[ Українська ]" are trimmed, and
// "[Broken" counts although its bracket is never closed.
TEST(IniReadTest, SectionsInFileOrderEachOnce) {
    const IniFile ini(kSample);
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"English", W("Українська"), "Broken"}));
}

TEST(IniReadTest, LfLineEndsAndAByteOrderMarkAreRead) {
    // The three mark bytes stand before the first header, so "[A]" is found only if they are
    // skipped. The last line has no line end and must still give its value.
    const IniFile ini("\xEF\xBB\xBF[A]\nk = v\n[B]\nk=w");
    EXPECT_EQ(ini.Value("A", "k"), "v");
    EXPECT_EQ(ini.Value("b", "K"), "w");
}

TEST(IniReadTest, CaseFoldingCoversTheCyrillicLettersOutsideTheMainBlock) {
    // Ё Є І Ї Ґ Ў Ђ Ѓ Љ Њ Ќ Ћ Џ Ј Ѕ against their small letters.
    EXPECT_TRUE(kt::IniNamesEqual(W("ЁЄІЇҐЎЂЃЉЊЌЋЏЈЅ"), W("ёєіїґўђѓљњќћџјѕ")));
    EXPECT_TRUE(kt::IniNamesEqual(W("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"),
                                  W("абвгдежзийклмнопрстуфхцчшщъыьэюя")));
    // Folding joins only the two cases of one letter. Е and Ё stay different names, although
    // readers often treat them as the same.
    EXPECT_FALSE(kt::IniNamesEqual(W("Е"), W("Ё")));
    // A name that is merely the beginning of another is not equal to it.
    EXPECT_FALSE(kt::IniNamesEqual("ab", "abc"));
}

// A profile that does not exist yet is a normal state and gives an empty file without an error.
// The same error variable is used for both loads: it is checked to be clear after the first, so
// the error seen at the end comes from the folder.
TEST(IniReadTest, MissingFileIsEmptyAndAnUnreadableOneIsReported) {
    ScratchDir dir;
    std::error_code ec;
    EXPECT_TRUE(IniFile::Load(dir / "none.ini", &ec).Bytes().empty());
    EXPECT_FALSE(ec);
    IniFile::Load(dir.path(), &ec); // a folder cannot be read as a file
    EXPECT_TRUE(ec);
}

// Each case is a full before and after image of the file. An existing key keeps the file's own
// spelling and spacing: GRAPHWIDTH with 800 turns "graphwidth=600" into "graphwidth=800" under the
// untouched [KTPro] header. A new key or section takes over the line ends already in use, and CR
// LF is the choice for an empty file.
TEST(IniWriteTest, ChangesOnlyWhatTheKeyNeeds) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string value;
        std::string after;
    };
    // With two equal sections, y=3 goes into [A] even though [a] already has y=2. Reading stops at
    // the first section, so changing the second would have no visible effect.
    const Case cases[] = {
        {"value replaced in place, spacing and other lines kept",
         "; mine\r\n[KTPro]\r\nLANGUAGE = English  \r\ngraphwidth=600\r\nodd line \t\r\n", "ktPro",
         "GRAPHWIDTH", "800",
         "; mine\r\n[KTPro]\r\nLANGUAGE = English  \r\ngraphwidth=800\r\nodd line \t\r\n"},
        {"empty value replaced", "[A]\r\nk=\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
        {"new key after the section's last entry, before the blank line",
         "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "a", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"new key in a header-only section", "[A]\r\n[B]\r\n", "A", "k", "v",
         "[A]\r\nk=v\r\n[B]\r\n"},
        {"new key only in the first of two equal sections", "[A]\nx=1\n[a]\ny=2\n", "A", "y", "3",
         "[A]\nx=1\ny=3\n[a]\ny=2\n"},
        {"last line without a line end", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2"},
        {"new section keeps LF line ends", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new section after a last line without end", "[A]\r\nx=1", "B", "k", "v",
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"empty file gets CR LF", "", "KTPro", "LANGUAGE", W("Русский"),
         W("[KTPro]\r\nLANGUAGE=Русский\r\n")},
        {"value that reading would trim is quoted", "", "A", "k", " a ", "[A]\r\nk=\" a \"\r\n"},
        {"value that reading would unquote is quoted", "", "A", "k", "'q'", "[A]\r\nk=\"'q'\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(c.before);
        // WriteString returns an error code, so false means success here.
        ASSERT_FALSE(ini.WriteString(c.section, c.key, c.value));
        EXPECT_EQ(ini.Bytes(), c.after);
        // Guards the quoting rule: " a " written bare would come back as "a", and 'q' as q. The
        // added pair of double quotes is the one that reading removes.
        EXPECT_EQ(ini.Value(c.section, c.key), c.value); // what is written reads back
    }
}

// Each entry would read back as something else. A line break in the value would start a line of
// its own, as "v\nx=1" would add a key x. A key beginning with ';' would turn into a comment, and
// a section name of one space would be trimmed to nothing.
TEST(IniWriteTest, RefusesWhatWouldAddLinesOrBreakNames) {
    const std::string before = "[A]\r\nk=v\r\n";
    const char* const bad[][3] = {
        {"A", "k", "v\r\n[B]"}, {"A", "k", "v\nx=1"}, {"A", "k=1", "v"}, {"A", "", "v"},
        {"A", ";k", "v"},       {"A]", "k", "v"},     {" ", "k", "v"},   {"A\n", "k", "v"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b[0]) + "/" + b[1] + "/" + b[2]);
        IniFile ini(before);
        EXPECT_EQ(ini.WriteString(b[0], b[1], b[2]),
                  std::make_error_code(std::errc::invalid_argument));
        // A refused write must leave the bytes exactly as they were, not half edited.
        EXPECT_EQ(ini.Bytes(), before);
    }
}

// Fails the rename of the atomic write, as a read-only file system would.
class FailingRename : public kt::FileOps {
public:
    // Follows the convention of rename(2), -1 with the reason in errno. That errno value is what
    // the caller later finds in FileResult::error.
    int Rename(const char*, const char*) override {
        errno = EROFS;
        return -1;
    }
};

// Runs three writes on one path: the first creates the file, the second adds a key to the section
// found under another case, and the third fails at the rename. After the failure the file must
// still hold 640, not 700.
TEST(IniWriteFileTest, WritesAtomicallyAndKeepsTheOldFileOnFailure) {
    ScratchDir dir;
    const std::string path = dir / "ktPro.ini";
    // A FileResult is true on success, the reverse of the error code that WriteString returns.
    ASSERT_TRUE(kt::WriteIniString(path, "KTPro", "LANGUAGE", "English"));
    EXPECT_EQ(ReadBytes(path), "[KTPro]\r\nLANGUAGE=English\r\n");
    ASSERT_TRUE(kt::WriteIniString(path, "ktPro", "GRAPHWIDTH", "640"));
    EXPECT_EQ(ReadBytes(path), "[KTPro]\r\nLANGUAGE=English\r\nGRAPHWIDTH=640\r\n");

    FailingRename failing;
    const kt::FileResult r = kt::WriteIniString(path, "KTPro", "GRAPHWIDTH", "700", failing);
    EXPECT_EQ(r.error, std::error_code(EROFS, std::generic_category()));
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(ReadBytes(path), "[KTPro]\r\nLANGUAGE=English\r\nGRAPHWIDTH=640\r\n");
    // Counts the entries of the folder. The profile itself is the one expected; a temporary file
    // that was not removed would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
}

// Failing to read must not be taken for a missing file. Otherwise the write would start from empty
// contents and replace settings that were merely unreadable at that moment.
TEST(IniWriteFileTest, AFileThatCannotBeReadIsNotReplaced) {
    ScratchDir dir;
    const std::string path = dir / "ktPro.ini";
    std::filesystem::create_directory(path); // exists, but reading fails
    EXPECT_FALSE(kt::WriteIniString(path, "KTPro", "LANGUAGE", "English"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// A profile file is read only when it is a regular file of bounded length:
// a FIFO (with or without a writer that never writes) would block the
// start-up for ever and /dev/zero would eat memory without end.
TEST(IniLoadTest, OnlyABoundedRegularFileIsRead) {
    ScratchDir dir;
    const std::string fifo = dir / "fifo.ini";
    const std::string heldFifo = dir / "held.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(heldFifo.c_str(), 0600), 0);
    // On Linux, opening a FIFO with O_RDWR returns at once, while O_WRONLY would wait for a
    // reader. Holding it open means that a plain read would block instead of seeing the end of the
    // file.
    const int writer = ::open(heldFifo.c_str(), O_RDWR); // a writer that never writes
    ASSERT_GE(writer, 0);
    const std::string folder = dir / "folder.ini";
    std::filesystem::create_directory(folder);
    const std::string longFile = dir / "long.ini";
    // The filler alone reaches the limit, so the 11 bytes of the header line put the file 11 bytes
    // over it.
    WriteBytes(longFile, "[English]\r\n" + std::string(IniFile::kMaxBytes, ';'));
    const std::string atLimit = dir / "limit.ini";
    const std::string head = "[English]\r\nHigh=Voll\r\n";
    // The filler shrinks by the 22 bytes of the head, which makes the file exactly kMaxBytes long.
    // The limit itself is still allowed.
    WriteBytes(atLimit, head + std::string(IniFile::kMaxBytes - head.size(), ';'));

    struct Case {
        std::string path;
        std::errc error;
        const char* what;
    };
    const Case refused[] = {
        {fifo, std::errc::invalid_argument, "a FIFO without a writer"},
        {heldFifo, std::errc::invalid_argument, "a FIFO whose writer sends nothing"},
        {"/dev/zero", std::errc::invalid_argument, "an endless device"},
        {folder, std::errc::invalid_argument, "a folder"},
        {longFile, std::errc::file_too_large, "a file over the limit"},
    };
    for (const Case& c : refused) {
        // Loads in a child process, because a load that blocked or ate memory would otherwise take
        // the whole test run with it. The comparison is made inside the child, where the error and
        // the bytes are.
        const auto outcome = kt::testing::RunInChild([&c] {
            std::error_code error;
            const IniFile file = IniFile::Load(c.path, &error);
            return error == c.error && file.Bytes().empty();
        });
        EXPECT_EQ(outcome, kt::testing::ChildOutcome::Passed) << c.what;
    }
    std::error_code error;
    // Finding the key shows that the contents were really read, not just that no error was set.
    EXPECT_EQ(IniFile::Load(atLimit, &error).ReadString("English", "High", ""), "Voll");
    EXPECT_FALSE(error);
    EXPECT_EQ(kt::LoadErrorText(std::make_error_code(std::errc::invalid_argument)),
              "not a regular file");
    ::close(writer);
}

} // namespace
