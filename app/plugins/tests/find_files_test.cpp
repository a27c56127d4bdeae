#include "find_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kt/testing/scratch_dir.h"

namespace kt::plugins {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The program's user and which groups count as shared, as a test wants them.
class FakeAccounts : public Accounts {
public:
    uid_t ProgramUser() const override { return user; }
    // The user argument is ignored; exactly one gid counts as shared, and a case picks it through
    // sharedGroup.
    bool GroupHasOthers(gid_t gid, uid_t) const override { return gid == sharedGroup; }
    uid_t user = ::geteuid();
    // A gid that no case gives to a file, so group-writable files pass until a case names its own
    // shared group.
    gid_t sharedGroup = static_cast<gid_t>(-2);
};

class FindFilesTest : public ::testing::Test {
public:
    std::string Root() const { return dir.path() + "/plugins"; }
    // Takes a path relative to the root and returns the full one. Parent folders are not made
    // here, so WriteBytes has to create them for names such as "sub/x.so".
    std::string Make(const std::string& relative) {
        const std::string path = Root() + "/" + relative;
        kt::testing::WriteBytes(path, "x");
        return path;
    }
    std::vector<std::string> Find() {
        // Cleared so that the log holds the lines of the latest search only.
        log.clear();
        return FindFiles(Root(), ".so", accounts, [this](const std::string& l) { log.push_back(l); });
    }
    std::vector<std::string> Relative(const std::vector<std::string>& paths) const {
        std::vector<std::string> out;
        for (const std::string& p : paths) {
            // Cuts the root and exactly one slash, so it suits only paths that begin with Root()
            // as written there.
            out.push_back(p.substr(Root().size() + 1));
        }
        return out;
    }

    kt::testing::ScratchDir dir;
    FakeAccounts accounts;
    std::vector<std::string> log;
};

TEST_F(FindFilesTest, OrderNamesAndHiddenEntries) {
    // The match text may stand anywhere in the name and case is ignored: "a.so.old" and "A.SO"
    // count, while "so" lacks the dot. A leading dot hides a file, and hides a folder with
    // everything below it, as "sub/.git/deep.so" shows.
    for (const char* name : {"b.so", "a.so.old", "A.SO", "c.So.bak", "readme.txt", "so", ".dot.so",
                             "sub/x.so", "sub/inner/y.so", "sub/inner/.z.so", "aa/z.so",
                             ".hidden/h.so", "sub/.git/deep.so", "notes/readme.txt"}) {
        Make(name);
    }
    // Bytewise: capitals first; the files of a folder before its subfolders,
    // and each subfolder searched through before the next one.
    EXPECT_THAT(Relative(Find()), ElementsAre("A.SO", "a.so.old", "b.so", "c.So.bak", "aa/z.so",
                                              "sub/x.so", "sub/inner/y.so"));
    EXPECT_THAT(log, IsEmpty());
}

// Nothing creates the root here. A missing folder is an ordinary state, with an empty result and
// no log line.
TEST_F(FindFilesTest, MissingFolderGivesNothing) {
    EXPECT_THAT(Find(), IsEmpty());
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(FindFilesTest, TrailingSlashAndMatchText) {
    Make("one.so");
    Make("two.dll");
    // Relative cuts a single slash, so these expectations also prove that extra slashes after the
    // root do not end up in the results. The second search shows that the match text itself may be
    // in capitals.
    EXPECT_THAT(Relative(FindFiles(Root() + "/", ".so", accounts)), ElementsAre("one.so"));
    EXPECT_THAT(Relative(FindFiles(Root() + "//", ".DLL", accounts)), ElementsAre("two.dll"));
}

struct RefusalCase {
    const char* what;
    // Prepares the tree below the root; returns the entry that must be refused.
    std::function<std::string(FindFilesTest&, FakeAccounts&)> setup;
    const char* logText; // nullptr: the entry is allowed
};

class RefusalTest : public FindFilesTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, EntryIsRefusedOrAllowed) {
    // A plain neighbour that has to be found in either outcome, so a refused entry is seen not to
    // end the search.
    Make("ok.so");
    // Must run before Find, since it may change the accounts as well as the tree.
    const std::string entry = GetParam().setup(*this, accounts);
    const std::vector<std::string> found = Relative(Find());
    const std::string relative = entry.substr(Root().size() + 1);
    if (GetParam().logText == nullptr) {
        EXPECT_THAT(log, IsEmpty());
        // Unordered because the entry may sort on either side of "ok.so": "g.so" comes before it,
        // "r.so" after it.
        EXPECT_THAT(found, UnorderedElementsAre("ok.so", relative))
            << "the entry is searched as usual";
    } else {
        // Exactly one line is expected, so a refused folder is logged itself and the files below
        // it are not.
        ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_THAT(log[0], HasSubstr(entry));
        EXPECT_THAT(log[0], HasSubstr(GetParam().logText));
        EXPECT_THAT(found, ElementsAre("ok.so"));
    }
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one.
std::string Chmod(const std::string& path, mode_t mode) {
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// lchown changes a link itself rather than its target. Giving a file to another user needs root's
// rights.
std::string Chown(const std::string& path, uid_t uid, gid_t gid) {
    EXPECT_EQ(::lchown(path.c_str(), uid, gid), 0) << "the tests run as root";
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusalTest,
    ::testing::Values(
        RefusalCase{"WritableByOthers",
                    [](FindFilesTest& t, FakeAccounts&) { return Chmod(t.Make("w.so"), 0646); },
                    "writable by others"},
        RefusalCase{"GroupWritableSharedGroup",
                    [](FindFilesTest& t, FakeAccounts& a) {
                        a.sharedGroup = 4321;
                        // 0664 sets the group's write bit, which is refused only because group
                        // 4321 was declared shared just above.
                        return Chmod(Chown(t.Make("g.so"), ::geteuid(), 4321), 0664);
                    },
                    "shared group 4321"},
        RefusalCase{"GroupWritablePrivateGroup",
                    [](FindFilesTest& t, FakeAccounts&) {
                        // Same owner, group and mode as in the case before, but 4321 is not
                        // declared shared, so the write bit does no harm.
                        return Chmod(Chown(t.Make("g.so"), ::geteuid(), 4321), 0664);
                    },
                    nullptr},
        RefusalCase{"SharedGroupReadOnly",
                    [](FindFilesTest& t, FakeAccounts& a) {
                        a.sharedGroup = 4321;
                        // The group is shared, but 0644 gives it no write bit, so membership alone
                        // is no reason to refuse.
                        return Chmod(Chown(t.Make("r.so"), ::geteuid(), 4321), 0644);
                    },
                    nullptr},
        RefusalCase{"OwnedByAnotherUser",
                    [](FindFilesTest& t, FakeAccounts&) { return Chown(t.Make("u.so"), 12345, 0); },
                    "another user (uid 12345)"},
        RefusalCase{"OwnedByTheProgramsUser",
                    [](FindFilesTest& t, FakeAccounts& a) {
                        // The root folder and "ok.so" keep the owner that runs the test, so this
                        // case needs files of both owners to be accepted.
                        a.user = 12345;
                        return Chown(t.Make("u.so"), 12345, 0);
                    },
                    nullptr},
        RefusalCase{"OwnedByRootWhileAnotherUserRuns",
                    [](FindFilesTest& t, FakeAccounts& a) {
                        a.user = 12345;
                        return Chown(t.Make("r.so"), 0, 0);
                    },
                    nullptr},
        RefusalCase{"FolderWritableByOthersHidesItsPlugins",
                    [](FindFilesTest& t, FakeAccounts&) {
                        t.Make("open/planted.so");
                        // Returns the folder, not the file in it: the log has to name the folder,
                        // and "planted.so" must be missing from the results.
                        return Chmod(t.Root() + "/open", 0777);
                    },
                    "writable by others"},
        RefusalCase{"FolderOfAnotherUser",
                    [](FindFilesTest& t, FakeAccounts&) {
                        t.Make("theirs/planted.so");
                        return Chown(t.Root() + "/theirs", 12345, 12345);
                    },
                    "another user"},
        RefusalCase{"LinkLeadingOutside",
                    [](FindFilesTest& t, FakeAccounts&) {
                        kt::testing::WriteBytes(t.dir.path() + "/outside.so", "x");
                        const std::string link = t.Root() + "/link.so";
                        std::filesystem::create_symlink(t.dir.path() + "/outside.so", link);
                        return link;
                    },
                    "leads outside"},
        RefusalCase{"RelativeLinkClimbingOut",
                    [](FindFilesTest& t, FakeAccounts&) {
                        kt::testing::WriteBytes(t.dir.path() + "/outside/evil.so", "x");
                        const std::string link = t.Root() + "/up";
                        // A relative target is resolved from the folder that holds the link, so
                        // this leads from the root to its sibling "outside". The name "up" does
                        // not match ".so", yet the link is judged because it leads to a folder.
                        std::filesystem::create_directory_symlink("../outside", link);
                        return link;
                    },
                    "leads outside"},
        RefusalCase{"LinkInsideTheTree",
                    [](FindFilesTest& t, FakeAccounts&) {
                        t.Make("real/inner.bin");
                        const std::string link = t.Root() + "/alias.so";
                        // The link's own name decides the match: "alias.so" is reported though its
                        // target is "inner.bin", and the target itself is not.
                        std::filesystem::create_symlink("real/inner.bin", link);
                        return link;
                    },
                    nullptr},
        RefusalCase{"DanglingLink",
                    [](FindFilesTest& t, FakeAccounts&) {
                        const std::string link = t.Root() + "/gone.so";
                        std::filesystem::create_symlink(t.Root() + "/nothing", link);
                        return link;
                    },
                    "leads nowhere"},
        RefusalCase{"NamedPipe",
                    [](FindFilesTest& t, FakeAccounts&) {
                        const std::string fifo = t.Root() + "/pipe.so";
                        // Mode 0600 passes the permission rules, so the kind of file is the only
                        // reason left to refuse it.
                        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                        return fifo;
                    },
                    "not a regular file"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.what); });

TEST_F(FindFilesTest, RefusedRootFolderGivesNothing) {
    Make("a.so");
    // The rules hold for the starting folder too, and one line stands for the whole tree.
    Chmod(Root(), 0777);
    EXPECT_THAT(Find(), IsEmpty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr("writable by others"));
}

// The same kinds of link are refused and logged when their names match ".so". These names do not
// match and the links lead to no folder, so they are passed over without a line.
TEST_F(FindFilesTest, LinksToOtherFilesAreNotReported) {
    Make("ok.so");
    kt::testing::WriteBytes(dir.path() + "/outside.txt", "x");
    std::filesystem::create_symlink(dir.path() + "/outside.txt", Root() + "/README");
    std::filesystem::create_symlink(Root() + "/nothing", Root() + "/dangling.txt");
    EXPECT_THAT(Relative(Find()), ElementsAre("ok.so"));
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(FindFilesTest, LinksBackIntoTheTreeAreSearchedOnce) {
    Make("sub/x.so");
    // Resolved from "sub", ".." is the root itself, so following this link blindly would never
    // end.
    std::filesystem::create_directory_symlink("..", Root() + "/sub/loop");
    std::filesystem::create_directory_symlink(Root() + "/sub", Root() + "/again");
    // "again" comes first and takes the folder; "sub" and the loop are then
    // known and not searched a second time.
    EXPECT_THAT(Relative(Find()), ElementsAre("again/x.so"));
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(FindFilesTest, RootReachedThroughALinkIsItsTarget) {
    Make("a.so");
    const std::string link = dir.path() + "/linked-plugins";
    std::filesystem::create_directory_symlink(Root(), link);
    // The target is written with the real root, not with the link the search starts from. It still
    // counts as inside, while the results keep the path the caller gave.
    std::filesystem::create_symlink(Root() + "/a.so", Root() + "/b.so");
    const std::vector<std::string> found = FindFiles(link, ".so", accounts);
    EXPECT_THAT(found, ElementsAre(link + "/a.so", link + "/b.so"));
}

} // namespace
} // namespace kt::plugins
