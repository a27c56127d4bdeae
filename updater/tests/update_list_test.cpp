/*
 * Table tests for reading the update list and for deciding where an entry may go. ParseUpdateList
 * keeps whatever the bytes say, empty and unsafe entries included; refusing them is a separate
 * step, in which TargetFolder gives a cleaned relative folder or nullopt. IsInstallable must agree
 * with TargetFolder on each case. State is not part of the list text, so a test of its own checks
 * that it starts empty.
 */
#include "update_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kt::update {
namespace {

using Entries = std::vector<std::vector<std::string>>; // FileName, Title, Folder

// Reduces entries to plain strings, so that whole lists compare with == and a mismatch prints
// readably.
Entries Columns(const std::vector<Tupdate>& list) {
    Entries out;
    for (const Tupdate& e : list) {
        out.push_back({e.FileName, e.Title, e.Folder});
    }
    return out;
}

TEST(ParseUpdateList, Table) {
    struct Case {
        const char* what;
        std::string bytes;
        Entries expected;
    };
    // CR ends an entry and takes one more byte with it: "a\rbc" gives "a" and "c", and the b is
    // lost. What follows the last line end is an entry even when it is empty.
    const Case cases[] = {
        {"three columns with CR LF, then two without a line end",
         "KTPro\tMain program\tbin\r\nlanguage.ini\tLanguages",
         {{"KTPro", "Main program", "bin"}, {"language.ini", "Languages", ""}}},
        {"a list ending in CR LF has an empty last entry",
         "a.dll\tA\r\n",
         {{"a.dll", "A", ""}, {"", "", ""}}},
        {"fourth and later columns are dropped",
         "a\tA\tData\tignored\tmore\r\nb",
         {{"a", "A", "Data"}, {"b", "", ""}}},
        {"an empty list is one empty entry", "", {{"", "", ""}}},
        {"CR skips the next byte whatever it is", "a\rbc", {{"a", "", ""}, {"c", "", ""}}},
        {"a CR as the last byte", "a\r", {{"a", "", ""}, {"", "", ""}}},
        {"a lone LF is an ordinary byte", "a\nb", {{"a\nb", "", ""}}},
        {"empty columns", "\t\tData\r\n\tTitle only", {{"", "", "Data"}, {"", "Title only", ""}}},
        {"Windows-1251 bytes pass through",
         "\xC0.txt\t\xCF\xF0\xEE",
         {{"\xC0.txt", "\xCF\xF0\xEE", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Columns(ParseUpdateList(c.bytes)), c.expected) << c.what;
    }
}

TEST(ParseUpdateList, StateStartsEmpty) {
    for (const Tupdate& e : ParseUpdateList("a\tA\tB\r\nb\r\n")) {
        EXPECT_TRUE(e.State.empty());
    }
}

TEST(NameRule, Table) {
    struct Case {
        std::string fileName;
        std::string folder;
        std::optional<std::string> target; // nullopt: refused
    };
    using std::nullopt;
    // An empty target is the program folder itself and differs from nullopt. A ".." part is
    // refused even where the path would stay inside, as in "Data/../x", while dots within a name,
    // as in "x..y", are fine. Strings with a NUL pass their length, or the literal would end at
    // it.
    const Case cases[] = {
        {"KTPro", "", ""},
        {"a.dll", "plugins", "plugins"},
        {"a.dll", "Data\\Help", "Data/Help"},
        {"a.dll", "Data/Help/", "Data/Help"},
        {"a.dll", "./Data//x", "Data/x"},
        {"a..b", "x..y", "x..y"},
        {"...", "", ""},
        // Names
        {"", "", nullopt},
        {".", "", nullopt},
        {"..", "", nullopt},
        {"sub/a.dll", "", nullopt},
        {"sub\\a.dll", "", nullopt},
        {"C:a.dll", "", nullopt},
        {std::string("a\0b", 3), "", nullopt},
        // Folders
        {"a", "..", nullopt},
        {"a", "Data\\..\\..", nullopt},
        {"a", "Data/../x", nullopt},
        {"a", "/etc", nullopt},
        {"a", "\\Windows", nullopt},
        {"a", "\\\\server\\share", nullopt},
        {"a", "C:\\x", nullopt},
        {"a", "C:x", nullopt},
        {"a", std::string("x\0y", 3), nullopt},
    };
    for (const Case& c : cases) {
        Tupdate e;
        e.FileName = c.fileName;
        e.Folder = c.folder;
        EXPECT_EQ(TargetFolder(e), c.target) << "'" << c.fileName << "' in '" << c.folder << "'";
        EXPECT_EQ(IsInstallable(e), c.target.has_value()) << c.fileName;
    }
}

} // namespace
} // namespace kt::update
